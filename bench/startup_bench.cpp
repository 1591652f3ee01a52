// Start-up to the first paint of the page, against a bare WebKitGTK window with a static page
// started the same way in the same run. Needs an X display (run under xvfb-run).
#include <cmath>
#include <cstdio>
#include <string>

#include "bench.h"
#include "window_start.h"

namespace {

double seconds_to_first_paint(Display* display, const std::string& program,
                              const std::string& title) {
  bench::StartedWindow window = bench::start_window(display, program, title);
  bench::stop_window(window);
  return window.seconds_to_first_paint;
}

bench::Registration startup_figure("startup_vs_bare_webkit", 1.3, [] {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "startup_vs_bare_webkit needs a display: run under xvfb-run -a\n");
    return double(NAN);
  }
  const std::string ours = QUORVANE_WINDOW_EXECUTABLE;
  const std::string bare = QUORVANE_BARE_WEBKIT_EXECUTABLE;
  seconds_to_first_paint(display, ours, bench::OurWindowTitle);  // warm the file cache
  seconds_to_first_paint(display, bare, bench::BareWindowTitle);
  const bench::Comparison seconds = bench::compare(
      [&] { return seconds_to_first_paint(display, ours, bench::OurWindowTitle); },
      [&] { return seconds_to_first_paint(display, bare, bench::BareWindowTitle); }, 7);
  XCloseDisplay(display);
  std::fprintf(stderr, "startup_vs_bare_webkit: ours %.3f s, bare WebKitGTK %.3f s\n", seconds.ours,
               seconds.reference);
  return seconds.ratio;
});

}  // namespace
