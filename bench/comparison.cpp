// The measurements the figures share: two sides compared in alternating rounds, and the
// memory a piece of work takes.
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <string_view>

#include "bench.h"

namespace bench {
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

// The measurement, or why it failed; a value that is not a number fails too.
Result<double> checked(const Measurement& measure) {
  Result<double> value = measure();
  if (value && std::isnan(*value)) return Failure("a measurement failed");
  return value;
}

}  // namespace

Result<Comparison> compare(const Measurement& ours, const Measurement& reference, int rounds) {
  std::vector<double> our_values, reference_values, ratios;
  for (int round = 0; round < rounds; ++round) {
    const bool ours_first = round % 2 == 0;
    const Result<double> first = checked(ours_first ? ours : reference);
    if (!first) return Failure(first.error());
    const Result<double> second = checked(ours_first ? reference : ours);
    if (!second) return Failure(second.error());
    const double our_value = ours_first ? *first : *second;
    const double reference_value = ours_first ? *second : *first;
    our_values.push_back(our_value);
    reference_values.push_back(reference_value);
    ratios.push_back(our_value / reference_value);
  }
  return Comparison{median(std::move(our_values)), median(std::move(reference_values)),
                    median(std::move(ratios))};
}

Comparison compare_seconds(const std::function<void()>& ours,
                           const std::function<void()>& reference, int rounds,
                           double round_seconds) {
  auto seconds_of = [](const std::function<void()>& work, int runs) {
    auto start = std::chrono::steady_clock::now();
    for (int run = 0; run < runs; ++run) work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
  };
  ours();  // warm caches and lazy set-up
  reference();
  auto runs_to_fill = [&](const std::function<void()>& work) {
    if (round_seconds <= 0) return 1;
    return static_cast<int>(std::clamp(std::ceil(round_seconds / seconds_of(work, 1)), 1.0, 1e6));
  };
  const int our_runs = runs_to_fill(ours);
  const int reference_runs = runs_to_fill(reference);
  // A time is always measured: a work that fails throws instead.
  return compare([&]() -> Result<double> { return seconds_of(ours, our_runs); },
                 [&]() -> Result<double> { return seconds_of(reference, reference_runs); }, rounds)
      .value();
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
