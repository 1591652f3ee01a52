// What the end-to-end tests look at from outside the window: files, processes, pictures and a
// loopback port that must stay untouched.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

std::string read_text(const std::filesystem::path& path);

// The window's process: the child of the driver that runs the given executable.
pid_t window_pid(pid_t driver, const std::filesystem::path& executable);

// What a window shows its window manager and desktop, read from the X display $DISPLAY names
// (nothing when the window or the property is not there).
struct WindowClass {
  std::string instance, class_name;  // the two names of WM_CLASS
};
std::optional<WindowClass> window_class(unsigned long window);
// Width and height of each image of _NET_WM_ICON, in their order.
std::vector<std::pair<unsigned, unsigned>> window_icon_sizes(unsigned long window);
// How many distinct pixel values the window's contents hold, counted up to `enough`.
std::size_t window_colour_count(unsigned long window, std::size_t enough);

struct Picture {
  unsigned width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

std::optional<Picture> decode_png(const std::string& bytes);

// A loopback listener that only notices whether a connection was offered to it.
class LoopbackListener {
 public:
  LoopbackListener();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  int port() const { return port_; }
  bool was_connected() const;

 private:
  int fd_ = -1;
  int port_ = 0;
};
