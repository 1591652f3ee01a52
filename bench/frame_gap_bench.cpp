// How smoothly the page keeps drawing while a folder scan runs: the longest gap between the
// page's animation frames during a scan of 200 files, over the longest gap while the window is
// idle, in the same window. Needs an X display (run under xvfb-run) and WebKitWebDriver.
#include <cstdio>
#include <string>

#include "bench.h"
#include "platform/random_bytes.h"
#include "sample_files.h"
#include "window_session.h"
#include "window_start.h"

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

Result<double> longest_gap_ms(WindowSession& session, const nlohmann::json& folder, int idle_ms) {
  auto gap = session.driver().run_async(LongestGap, {folder, idle_ms});
  if (!gap) return Failure("cannot read the longest frame gap: " + gap.error());
  if (!gap->is_number()) return Failure("the longest frame gap reads " + gap->dump());
  return gap->get<double>();
}

bench::Registration frame_gap_figure("frame_gap_during_scan_vs_idle", 3, []() -> Result<double> {
  if (auto display = bench::open_display(); !display) return Failure(display.error());
  WindowSession session;
  if (auto started = session.start(); !started) return Failure(started.error());
  TempFolder folder;
  std::string data(FileSize, '\0');
  for (int i = 0; i < Files; ++i) {
    platform::fill_random({reinterpret_cast<std::uint8_t*>(data.data()), data.size()});
    const std::string path = folder / ("file" + std::to_string(i) + ".bin");
    if (auto written = bench::write_sample_file(path, data); !written) {
      return Failure(written.error());
    }
  }
  // Warm the page cache and the scanner.
  if (auto warmed = longest_gap_ms(session, folder.path(), 0); !warmed) {
    return Failure(warmed.error());
  }
  const auto gaps = bench::compare([&] { return longest_gap_ms(session, folder.path(), 0); },
                                   [&] { return longest_gap_ms(session, nullptr, 1000); }, 5);
  if (!gaps) return Failure(gaps.error());
  std::fprintf(stderr, "frame_gap_during_scan_vs_idle: scanning %.1f ms, idle %.1f ms\n",
               gaps->ours, gaps->reference);
  return gaps->ratio;
});

}  // namespace
