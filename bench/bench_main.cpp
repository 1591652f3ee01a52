// quorvane-bench [NAME...]: runs every registered figure (or the named ones) and prints one
// line each: "NAME ratio R target T", or "NAME failed: WHY" for a figure that could not be
// measured. Exits non-zero when a figure failed or missed its target.
#include <algorithm>
#include <cstdio>
#include <string_view>

#include "bench.h"

namespace bench {

std::vector<Figure>& registry() {
  static std::vector<Figure> figures;
  return figures;
}

}  // namespace bench

int main(int argc, char** argv) {
  const std::vector<bench::Figure>& figures = bench::registry();
  int failures = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::none_of(figures.begin(), figures.end(),
                     [&](const bench::Figure& figure) { return figure.name == argv[i]; })) {
      std::printf("%s failed: there is no figure of that name\n", argv[i]);
      ++failures;
    }
  }
  for (const auto& figure : figures) {
    if (argc > 1 && std::none_of(argv + 1, argv + argc, [&](const char* wanted) {
          return figure.name == std::string_view(wanted);
        })) {
      continue;
    }
    const Result<double> ratio = bench::measure_apart(figure);
    if (ratio) {
      std::printf("%s ratio %.3f target %g\n", figure.name.c_str(), *ratio, figure.target);
      if (*ratio > figure.target) ++failures;
    } else {
      std::printf("%s failed: %s\n", figure.name.c_str(), ratio.error().c_str());
      ++failures;
    }
    std::fflush(stdout);
  }
  return failures == 0 ? 0 : 1;
}
