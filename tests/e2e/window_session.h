// One window of the test build under its own WebDriver session, in a scratch home: HOME, the
// XDG folders and TMPDIR point into a fresh folder for as long as the session lives.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "support/temp_folder.h"
#include "web_driver.h"

class WindowSession {
 public:
  // `environment` is set, besides the scratch home, before the window starts.
  explicit WindowSession(const std::map<std::string, std::string>& environment = {});
  ~WindowSession();
  WindowSession(const WindowSession&) = delete;
  WindowSession& operator=(const WindowSession&) = delete;

  // Whether the window came up with its page and bridge; else why not.
  const Result<void>& started() const { return started_; }
  WebDriver& driver() { return *driver_; }
  std::filesystem::path home() const { return home_.path(); }
  // The window's and the driver's standard error.
  const std::filesystem::path& log() const { return log_; }
  // The window's process, a child of the driver.
  pid_t window_pid() const;

  // invoke(cmd, args) through the page's bridge: {"ok": value} or {"err": message}.
  nlohmann::json invoke(const std::string& command, const nlohmann::json& args);
  // Runs the script every 100 ms until it returns something other than null or false.
  Result<nlohmann::json> wait_for(const std::string& script, int attempts = 100);
  // How often the line's text stands in the log.
  std::size_t log_count(std::string_view text) const;

 private:
  TempFolder home_;
  ScopedEnvironment environment_;
  std::filesystem::path log_;
  std::unique_ptr<WebDriver> driver_;
  Result<void> started_;
};
