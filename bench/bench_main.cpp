// quorvane-bench [NAME...]: runs every registered figure (or the named ones) and prints one
// line each: "NAME ratio R target T".
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "bench.h"

namespace bench {

std::vector<Figure>& registry() {
  static std::vector<Figure> figures;
  return figures;
}

namespace {

// The middle value (the upper of the two middle ones for an even count).
double median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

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

Comparison compare(const std::function<double()>& ours, const std::function<double()>& reference,
                   int rounds) {
  std::vector<double> our_values, reference_values, ratios;
  for (int round = 0; round < rounds; ++round) {
    double our_value, reference_value;
    if (round % 2 == 0) {
      our_value = ours();
      reference_value = reference();
    } else {
      reference_value = reference();
      our_value = ours();
    }
    if (std::isnan(our_value) || std::isnan(reference_value)) return {NAN, NAN, NAN};
    our_values.push_back(our_value);
    reference_values.push_back(reference_value);
    ratios.push_back(our_value / reference_value);
  }
  return {median(std::move(our_values)), median(std::move(reference_values)),
          median(std::move(ratios))};
}

Comparison compare_seconds(const std::function<void()>& ours,
                           const std::function<void()>& reference, int rounds) {
  auto seconds_of = [](const std::function<void()>& work) {
    return [&work] {
      auto start = std::chrono::steady_clock::now();
      work();
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
  };
  ours();  // warm caches and lazy set-up
  reference();
  return compare(seconds_of(ours), seconds_of(reference), rounds);
}

std::size_t peak_memory_growth(const std::function<void()>& work) {
  malloc_trim(0);  // memory freed by earlier work must not hide this work's own
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from the current size
  const std::size_t before = status_bytes("VmRSS:");
  work();
  const std::size_t peak = status_bytes("VmHWM:");
  return peak > before ? peak - before : 0;
}

}  // namespace bench

namespace {

// Measures the figure in a child process of its own, so that what earlier figures left behind
// (heap layout, threads, caches of the allocator) cannot tilt its ratio; nothing when it fails.
std::optional<double> measure_apart(const bench::Figure& figure) {
  int channel[2];
  if (::pipe(channel) != 0) return std::nullopt;
  std::fflush(stdout);
  pid_t child = ::fork();
  if (child < 0) {
    ::close(channel[0]);
    ::close(channel[1]);
    return std::nullopt;
  }
  if (child == 0) {
    ::close(channel[0]);
    double ratio = figure.ratio();
    std::fflush(stdout);
    const bool sent = ::write(channel[1], &ratio, sizeof ratio) == sizeof ratio;
    ::_exit(sent ? 0 : 1);
  }
  ::close(channel[1]);
  double ratio = 0;
  const bool received = ::read(channel[0], &ratio, sizeof ratio) == sizeof ratio;
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return ratio;
}

}  // namespace

int main(int argc, char** argv) {
  int failures = 0;
  for (const auto& figure : bench::registry()) {
    if (argc > 1 && std::none_of(argv + 1, argv + argc, [&](const char* wanted) {
          return figure.name == std::string_view(wanted);
        })) {
      continue;
    }
    std::optional<double> ratio = measure_apart(figure);
    if (!ratio) {
      std::printf("%s failed\n", figure.name.c_str());
      ++failures;
      continue;
    }
    std::printf("%s ratio %.3f target %g\n", figure.name.c_str(), *ratio, figure.target);
    std::fflush(stdout);
    if (*ratio > figure.target) ++failures;
  }
  return failures == 0 ? 0 : 1;
}
