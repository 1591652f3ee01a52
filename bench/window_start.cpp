#include "window_start.h"

#include <X11/Xutil.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "support/top_level_windows.h"

extern char** environ;

namespace bench {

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

}  // namespace

Result<DisplayConnection> open_display() {
  DisplayConnection display(XOpenDisplay(nullptr), &XCloseDisplay);
  if (display == nullptr) return Failure("needs a display: run under xvfb-run -a");
  return display;
}

StartedWindow start_window(Display* display, const std::string& program, const std::string& title) {
  // Windows come and go while they are looked at; a vanished one is simply not it.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  auto start = std::chrono::steady_clock::now();
  StartedWindow started{-1, Failure("the window \"" + title + "\" did not paint within 30 s")};
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  if (const int error = posix_spawn(&started.pid, program.c_str(), nullptr, nullptr, argv, environ);
      error != 0) {
    started.pid = -1;
    started.seconds_to_first_paint = Failure("cannot start " + program + ": " + strerror(error));
    return started;
  }
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
    Window window = find_window(display, title);
    if (window != 0 && shows_ink(display, window)) {
      started.seconds_to_first_paint =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return started;
}

void stop_window(const StartedWindow& window) {
  if (window.pid <= 0) return;
  kill(window.pid, SIGKILL);
  waitpid(window.pid, nullptr, 0);
}

}  // namespace bench
