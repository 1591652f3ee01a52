// How often the page is loaded again after its process ended: a page whose process ends at
// once each time is left alone rather than reloaded in a loop.
#pragma once

#include <chrono>
#include <deque>

namespace shell {

class PageReloads {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int MaxReloads = 3;
  static constexpr Clock::duration Span = std::chrono::seconds(60);

  // Whether a reload at `now` is allowed: fewer than MaxReloads in the Span before it. An
  // allowed reload is counted.
  bool allow(Clock::time_point now);

 private:
  std::deque<Clock::time_point> recent_;
};

}  // namespace shell
