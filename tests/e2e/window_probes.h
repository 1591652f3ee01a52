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
#include <vector>

#include "platform/result.h"
#include "support/temp_folder.h"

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

// Points the proxy variables of this process (and so of a window started from it) at a
// loopback listener that never answers: the page's update check then reaches nothing and
// nothing leaves the machine.
class UnansweringProxy {
 public:
  UnansweringProxy();
  bool was_connected() const { return listener_.was_connected(); }

 private:
  LoopbackListener listener_;
  ScopedEnvironment environment_;
};
