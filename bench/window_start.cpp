#include "window_start.h"

#include <X11/Xutil.h>

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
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

// The parent named in /proc/PID/stat, after the command name in parentheses; 0 when gone.
pid_t parent_of(const std::filesystem::path& process) {
  std::ifstream file(process / "stat");
  std::stringstream text;
  text << file.rdbuf();
  const std::string stat = text.str();
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string state;
  pid_t parent = 0;
  fields >> state >> parent;
  return parent;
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
  // The web processes a killed window leaves behind become this process's children, so that
  // stop_window can wait for them.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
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
  const std::vector<pid_t> tree = process_tree(window.pid);
  for (pid_t pid : tree) kill(pid, SIGKILL);
  // Each is this process's child by the time its parent has been waited for.
  for (pid_t pid : tree) waitpid(pid, nullptr, 0);
}

std::vector<pid_t> process_tree(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    children.emplace(parent_of(entry.path()), std::stoi(name));
  }
  std::vector<pid_t> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    auto [first, last] = children.equal_range(tree[i]);
    for (auto it = first; it != last; ++it) tree.push_back(it->second);
  }
  return tree;
}

}  // namespace bench
