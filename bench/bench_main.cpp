// quorvane-bench [NAME...]: runs every registered figure (or the named ones) and prints one
// line each: "NAME ratio R target T".
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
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

namespace {

// A "Vm...:" line of /proc/self/status, in bytes.
std::size_t status_bytes(std::string_view key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(key)) return std::stoul(line.substr(key.size())) * 1024;
  }
  return 0;
}

}  // namespace

std::size_t peak_memory_growth(const std::function<void()>& work) {
  malloc_trim(0);  // memory freed by earlier work must not hide this work's own
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from the current size
  const std::size_t before = status_bytes("VmRSS:");
  work();
  const std::size_t peak = status_bytes("VmHWM:");
  return peak > before ? peak - before : 0;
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
