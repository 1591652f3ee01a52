// What the end-to-end tests look at from outside the window: files, processes, pictures and a
// loopback port that must stay untouched.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/result.h"
#include "support/temp_folder.h"
#include "web_driver.h"

std::string read_text(const std::filesystem::path& path);

// One back-end command run by quorvane-invoke in this process's environment (so on the same
// files as a window started from here): its reply, or its rejection.
Result<nlohmann::json> invoke_tool(const std::string& command, const nlohmann::json& args);

// Asks again every 100 ms, at most `attempts` times, until `done` holds; whether it did.
template <typename Condition>
bool eventually(Condition done, int attempts = 50) {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (done()) return true;
    usleep(100'000);
  }
  return false;
}

// The window's process: the child of the driver that runs the given executable.
pid_t window_pid(pid_t driver, const std::filesystem::path& executable);
// The web process that draws the window's page: a WebKitWebProcess the window started, directly
// or through a sandbox; -1 when there is none.
pid_t page_process_pid(pid_t window);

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

// Sends the https requests of windows started from here (the page's update check) to a
// loopback listener that never answers, so that no test reaches a host outside this machine.
class SilentProxy {
 public:
  SilentProxy();
  bool was_asked() const { return listener_.was_connected(); }

 private:
  LoopbackListener listener_;
  ScopedEnvironment environment_;
};

// Clicks the tab bar's button of the tab id.
Result<void> choose_tab(WebDriver& driver, const std::string& id);

// Drags the files from another window onto the window's middle and drops them; whether the
// drag source ran.
bool drop_onto_window(const std::vector<std::string>& paths);

// Makes a script the desktop's handler for https addresses under the XDG folders of a scratch
// home; it writes each address it is asked to open, one a line, to `opened_log`.
void record_opened_https_addresses(const std::filesystem::path& config_home,
                                   const std::filesystem::path& data_home,
                                   const std::filesystem::path& opened_log);

// The window's picture as the driver takes it, saved as a PNG file too.
std::optional<Picture> save_screenshot(WebDriver& driver, const std::filesystem::path& file);
