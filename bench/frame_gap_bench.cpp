// How smoothly the page keeps drawing while a folder scan runs: the longest gap between the
// page's animation frames during a scan of 200 files, over the longest gap while the window is
// idle, in the same window. Needs an X display (run under xvfb-run) and WebKitWebDriver.
#include <cmath>
#include <cstdio>
#include <string>

#include "bench.h"
#include "platform/random_bytes.h"
#include "window_session.h"

namespace {

constexpr int Files = 200;
constexpr std::size_t FileSize = 512 * 1024;

// The longest gap in ms between animation frames while `work` (a promise) runs, or for
// `idle_ms` when there is no work.
constexpr const char* LongestGap = R"js(
  const [folder, idle_ms, done] = arguments;
  let last = null, worst = 0, running = true;
  const tick = (t) => {
    if (last !== null) worst = Math.max(worst, t - last);
    last = t;
    if (running) requestAnimationFrame(tick); else done(worst);
  };
  requestAnimationFrame(tick);
  const work = folder === null ? new Promise((resolve) => setTimeout(resolve, idle_ms))
                               : window.__QUORVANE__.invoke('scan_folder', {path: folder});
  work.then(() => { running = false; }, () => { running = false; });
)js";

double longest_gap_ms(WindowSession& session, const nlohmann::json& folder, int idle_ms) {
  auto gap = session.driver().run_async(LongestGap, {folder, idle_ms});
  if (!gap || !gap->is_number()) {
    std::fprintf(stderr, "frame_gap_during_scan_vs_idle: %s\n",
                 gap ? gap->dump().c_str() : gap.error().c_str());
    return NAN;
  }
  return gap->get<double>();
}

bench::Registration frame_gap_figure("frame_gap_during_scan_vs_idle", 3, [] {
  WindowSession session;
  if (auto started = session.start(); !started) {
    std::fprintf(stderr, "frame_gap_during_scan_vs_idle: %s (run under xvfb-run -a)\n",
                 started.error().c_str());
    return double(NAN);
  }
  TempFolder folder;
  std::string data(FileSize, '\0');
  for (int i = 0; i < Files; ++i) {
    platform::fill_random({reinterpret_cast<std::uint8_t*>(data.data()), data.size()});
    folder.write("file" + std::to_string(i) + ".bin", data);
  }
  longest_gap_ms(session, folder.path(), 0);  // warm the page cache and the scanner
  const bench::Comparison gaps =
      bench::compare([&] { return longest_gap_ms(session, folder.path(), 0); },
                     [&] { return longest_gap_ms(session, nullptr, 1000); }, 5);
  std::fprintf(stderr, "frame_gap_during_scan_vs_idle: scanning %.1f ms, idle %.1f ms\n", gaps.ours,
               gaps.reference);
  return gaps.ratio;
});

}  // namespace
