// A burst of 1,000 Live Guard events reaching the log while the Scan a File tab shows it: the
// longest gap between the page's frames during the burst, against the longest gap of the same
// page at rest, measured in the same window. Needs an X display (run under xvfb-run) and the
// test build, which emits the burst on SIGUSR2.
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "bench.h"
#include "window_session.h"
#include "window_start.h"

namespace {

// Keeps the longest gap between animation frames since the last reset.
constexpr const char* FrameRecorder = R"js(
  window.frame_gap = {last: performance.now(), longest: 0};
  const tick = (now) => {
    window.frame_gap.longest = Math.max(window.frame_gap.longest, now - window.frame_gap.last);
    window.frame_gap.last = now;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  return true;)js";

constexpr const char* ResetGap =
    "window.frame_gap.longest = 0; window.frame_gap.last = performance.now(); return true;";

// The longest gap, read after one more frame so that the last stretch counts too.
constexpr const char* LongestGap = R"js(
  const done = arguments[0];
  requestAnimationFrame(() => done(window.frame_gap.longest));)js";

// The newest row is the last file of the burst, scanned.
constexpr const char* BurstShown = R"js(
  const row = document.querySelector('#lg-log .lg-row');
  return row !== null && row.querySelector('.lg-name').title === arguments[0] &&
         row.classList.contains('ok');)js";

Result<double> longest_gap(WebDriver& driver) {
  auto gap = driver.run_async(LongestGap);
  if (!gap) return Failure("cannot read the longest frame gap: " + gap.error());
  if (!gap->is_number()) return Failure("the longest frame gap reads " + gap->dump());
  return gap->get<double>();
}

Result<double> burst_over_idle() {
  if (auto display = bench::open_display(); !display) return Failure(display.error());
  WindowSession session;
  std::filesystem::create_directories(session.home().path("Downloads"));
  if (auto started = session.start(); !started) return Failure(started.error());
  WebDriver& driver = session.driver();
  if (auto chosen = choose_tab(driver, "scanner"); !chosen) return Failure(chosen.error());
  if (auto clicked = driver.click("#lg-toggle"); !clicked) {
    return Failure("cannot turn Live Guard on: " + clicked.error());
  }
  const bool watching = eventually([&] {
    auto status = driver.run("return document.getElementById('lg-status') !== null");
    return status && *status == true;
  });
  if (!watching) return Failure("Live Guard shows no status");
  const pid_t window = session.window_pid();
  if (window <= 0) return Failure("cannot find the window's process");
  if (!driver.run(FrameRecorder)) return Failure("cannot record the page's frames");

  int bursts = 0;
  auto during_burst = [&]() -> Result<double> {
    const std::string last_file = "/burst/" + std::to_string(++bursts) + "/file-499.txt";
    driver.run(ResetGap);
    kill(window, SIGUSR2);
    const bool shown = eventually(
        [&] {
          auto done = driver.run(BurstShown, nlohmann::json::array({last_file}));
          return done && *done == true;
        },
        300);
    if (!shown) return Failure("the burst's last file did not reach the log within 30 s");
    return longest_gap(driver);
  };
  auto at_rest = [&] {
    driver.run(ResetGap);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return longest_gap(driver);
  };
  const auto gaps = bench::compare(during_burst, at_rest, 5);
  if (!gaps) return Failure(gaps.error());
  std::fprintf(stderr, "live_guard_burst_1000_vs_idle_frame: burst %.1f ms, idle %.1f ms\n",
               gaps->ours, gaps->reference);
  return gaps->ratio;
}

bench::Registration live_guard_burst_figure("live_guard_burst_1000_vs_idle_frame", 3.0,
                                            burst_over_idle);

}  // namespace
