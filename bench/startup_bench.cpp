// Start-up to the first paint of the page, against a bare WebKitGTK window with a static page
// started the same way in the same run. Needs an X display (run under xvfb-run).
#include <cstdio>
#include <string>

#include "bench.h"
#include "support/window_home.h"
#include "window_start.h"

namespace {

Result<double> seconds_to_first_paint(Display* display, const std::string& program,
                                      const std::string& title) {
  bench::StartedWindow window = bench::start_window(display, program, title);
  bench::stop_window(window);
  return window.seconds_to_first_paint;
}

bench::Registration startup_figure("startup_vs_bare_webkit", 1.3, []() -> Result<double> {
  auto display = bench::open_display();
  if (!display) return Failure(display.error());
  WindowHome home;  // both windows keep their caches and settings there
  const std::string ours = QUORVANE_WINDOW_EXECUTABLE;
  const std::string bare = QUORVANE_BARE_WEBKIT_EXECUTABLE;
  auto our_start = [&] {
    return seconds_to_first_paint(display->get(), ours, bench::OurWindowTitle);
  };
  auto bare_start = [&] {
    return seconds_to_first_paint(display->get(), bare, bench::BareWindowTitle);
  };
  // Warm the file cache.
  if (auto warmed = our_start(); !warmed) return Failure(warmed.error());
  if (auto warmed = bare_start(); !warmed) return Failure(warmed.error());
  const auto seconds = bench::compare(our_start, bare_start, 7);
  if (!seconds) return Failure(seconds.error());
  std::fprintf(stderr, "startup_vs_bare_webkit: ours %.3f s, bare WebKitGTK %.3f s\n",
               seconds->ours, seconds->reference);
  return seconds->ratio;
});

}  // namespace
