// The benchmark registry of quorvane-bench. Every figure is a ratio: the time of our work
// over the time of a reference measured in turns with it in the same run, so a noisy machine
// slows both.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Figure {
  std::string name;
  double target;                  // the ratio must stay at or below this
  std::function<double()> ratio;  // measures both sides and returns ours / reference
};

std::vector<Figure>& registry();

struct Registration {
  Registration(std::string name, double target, std::function<double()> ratio) {
    registry().push_back({std::move(name), target, std::move(ratio)});
  }
};

// Our side of a figure against its reference, measured in rounds: each round measures both
// sides once, and the side that goes first changes from round to round, so that a burst of
// load on the machine weighs on both sides alike instead of on whichever ran all its runs
// while it lasted.
struct Comparison {
  double ours;       // the median of our side's measurements
  double reference;  // the median of the reference's
  double ratio;      // the median of the rounds' ours / reference
};

// Measures the two sides (a time, a frame gap, a memory size) for `rounds` rounds; all NaN as
// soon as a measurement is NaN, the sign of a failed one.
Comparison compare(const std::function<double()>& ours, const std::function<double()>& reference,
                   int rounds);

// The wall times in seconds of runs of the two works, each run once first to warm caches and
// lazy set-up.
Comparison compare_seconds(const std::function<void()>& ours,
                           const std::function<void()>& reference, int rounds = 7);

// How far the work raises the process's resident memory above what it held before, in bytes
// (Linux's resettable peak; 0 where it cannot be read).
std::size_t peak_memory_growth(const std::function<void()>& work);

// Keeps the optimiser from dropping a computed value.
template <class T>
void keep(const T& value) {
  asm volatile("" : : "g"(&value) : "memory");
}

}  // namespace bench
