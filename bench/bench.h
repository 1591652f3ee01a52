// The benchmark registry of quorvane-bench. Every figure is a ratio: the time of our work
// over the time of a reference measured in the same run, so a noisy machine slows both.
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

// The middle value (the upper of the two middle ones for an even count).
double median(std::vector<double> values);

// The median wall time in seconds of `repetitions` runs of the work.
double median_seconds(const std::function<void()>& work, int repetitions = 7);

// How far the work raises the process's resident memory above what it held before, in bytes
// (Linux's resettable peak; 0 where it cannot be read).
std::size_t peak_memory_growth(const std::function<void()>& work);

// Keeps the optimiser from dropping a computed value.
template <class T>
void keep(const T& value) {
  asm volatile("" : : "g"(&value) : "memory");
}

}  // namespace bench
