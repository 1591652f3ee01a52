// Start-up to the first paint of the page, against a bare WebKitGTK window with a static page
// started the same way in the same run. Needs an X display (run under xvfb-run).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench.h"
#include "support/top_level_windows.h"

extern char** environ;

namespace {

// The window with the title, once it is viewable.
Window find_window(Display* display, const std::string& title) {
  for (const platform::TopLevelWindow& window : platform::top_level_windows(display)) {
    if (window.title == title && window.viewable) return window.id;
  }
  return 0;
}

// Painted: the heading's dark ink shows in the window's top-left corner.
bool shows_ink(Display* display, Window window) {
  XImage* image = XGetImage(display, window, 0, 0, 400, 140, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  int dark = 0;
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      unsigned long pixel = XGetPixel(image, x, y);
      unsigned r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
      if (r < 80 && g < 80 && b < 140) ++dark;
    }
  }
  XDestroyImage(image);
  return dark > 100;
}

double seconds_to_first_paint(Display* display, const std::string& program,
                              const std::string& title) {
  auto start = std::chrono::steady_clock::now();
  pid_t child = -1;
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) return NAN;
  double seconds = NAN;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
    Window window = find_window(display, title);
    if (window != 0 && shows_ink(display, window)) {
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return seconds;
}

double median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

bench::Registration startup_figure("startup_vs_bare_webkit", 1.3, [] {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "startup_vs_bare_webkit needs a display: run under xvfb-run -a\n");
    return double(NAN);
  }
  // Windows come and go while they are looked at; a vanished one is simply not it.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const std::string ours = QUORVANE_WINDOW_EXECUTABLE;
  const std::string bare = QUORVANE_BARE_WEBKIT_EXECUTABLE;
  seconds_to_first_paint(display, ours, "Quorvane - AI-Powered Protection");  // warm the file cache
  seconds_to_first_paint(display, bare, "Bare WebKitGTK");
  std::vector<double> our_times, bare_times;
  for (int run = 0; run < 7; ++run) {  // interleaved, so a slow moment slows both
    our_times.push_back(seconds_to_first_paint(display, ours, "Quorvane - AI-Powered Protection"));
    bare_times.push_back(seconds_to_first_paint(display, bare, "Bare WebKitGTK"));
  }
  XCloseDisplay(display);
  std::fprintf(stderr, "startup_vs_bare_webkit: ours %.3f s, bare WebKitGTK %.3f s\n",
               median(our_times), median(bare_times));
  return median(our_times) / median(bare_times);
});

}  // namespace
