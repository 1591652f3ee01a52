// The benchmark registry of quorvane-bench. Every figure is a ratio: the time of our work
// over the time of a reference measured in turns with it in the same run, so a noisy machine
// slows both.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace bench {

struct Figure {
  std::string name;
  double target;  // the ratio must stay at or below this
  // Measures both sides and returns ours / reference, or why they could not be measured.
  std::function<Result<double>()> ratio;
};

std::vector<Figure>& registry();

struct Registration {
  Registration(std::string name, double target, std::function<Result<double>()> ratio) {
    registry().push_back({std::move(name), target, std::move(ratio)});
  }
};

// Measures the figure in a child process of its own, so that what earlier figures left behind
// (heap layout, threads, caches of the allocator) cannot tilt its ratio. A figure fails with
// its reason when it says it could not measure, throws, gives a ratio that is not a finite
// number, or ends its process.
Result<double> measure_apart(const Figure& figure);

// Our side of a figure against its reference, measured in rounds: each round measures both
// sides once, and the side that goes first changes from round to round, so that a burst of
// load on the machine weighs on both sides alike instead of on whichever ran all its runs
// while it lasted.
struct Comparison {
  double ours;       // the median of our side's measurements
  double reference;  // the median of the reference's
  double ratio;      // the median of the rounds' ours / reference
};

// One measurement of a side (a time, a frame gap, a memory size), or why it failed.
using Measurement = std::function<Result<double>()>;

// Measures the two sides for `rounds` rounds; the first failed measurement's reason when one
// fails or is not a number.
Result<Comparison> compare(const Measurement& ours, const Measurement& reference, int rounds);

// The wall times in seconds of runs of the two works, each run once first to warm caches and
// lazy set-up. A work that fails throws.
//
// A side's measurement in a round is the mean of as many runs in a row as last at least
// `round_seconds` (one run when that is 0), so that work of a few milliseconds is not timed
// by how the scheduler, the processors' caches and a passing burst of load stand in the one
// moment it runs. Each side's count comes from a timed run of it after the warm-up.
Comparison compare_seconds(const std::function<void()>& ours,
                           const std::function<void()>& reference, int rounds = 7,
                           double round_seconds = 0);

// How far the work raises the process's resident memory above what it held before, in bytes
// (Linux's resettable peak; 0 where it cannot be read).
std::size_t peak_memory_growth(const std::function<void()>& work);

// Keeps the optimiser from dropping a computed value.
template <class T>
void keep(const T& value) {
  asm volatile("" : : "g"(&value) : "memory");
}

}  // namespace bench
