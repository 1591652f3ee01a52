// quorvane-bench [NAME...]: runs every registered figure (or the named ones) and prints one
// line each: "NAME ratio R target T".
#include <algorithm>
#include <cstdio>
#include <string_view>

#include "bench.h"

namespace bench {

std::vector<Figure>& registry() {
  static std::vector<Figure> figures;
  return figures;
}

double median_seconds(const std::function<void()>& work, int repetitions) {
  std::vector<double> times;
  work();  // warm caches and lazy set-up
  for (int i = 0; i < repetitions; ++i) {
    auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  return times[times.size() / 2];
}

}  // namespace bench

int main(int argc, char** argv) {
  int failures = 0;
  for (const auto& figure : bench::registry()) {
    if (argc > 1 && std::none_of(argv + 1, argv + argc, [&](const char* wanted) {
          return figure.name == std::string_view(wanted);
        })) {
      continue;
    }
    double ratio = figure.ratio();
    std::printf("%s ratio %.3f target %g\n", figure.name.c_str(), ratio, figure.target);
    std::fflush(stdout);
    if (ratio > figure.target) ++failures;
  }
  return failures == 0 ? 0 : 1;
}
