// One window of the test build under its own WebDriver session, in a scratch home (HOME, the
// XDG folders and TMPDIR point into a fresh folder, see WindowHome) with its web traffic sent to
// a loopback proxy that never answers: what a suite of window cases, or a window benchmark,
// shares.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "support/temp_folder.h"
#include "support/window_home.h"
#include "web_driver.h"
#include "window_probes.h"

class WindowSession {
 public:
  WindowSession();
  ~WindowSession();
  WindowSession(const WindowSession&) = delete;
  WindowSession& operator=(const WindowSession&) = delete;

  // Sets a variable, besides the scratch home's, for the window; before start().
  void set_environment(const std::string& name, const std::string& value);

  // Starts the window and waits until the page shows its frame and its bridge.
  Result<void> start();
  // What start() answered (a failure before it ran).
  const Result<void>& started() const { return started_; }
  // Waits until the (re)loaded page shows its frame and its bridge.
  Result<void> wait_for_page();
  // The driver drops its session when the page's process ends: a new session joins the same
  // window through its inspector server, then waits for the page.
  Result<void> rejoin_window();

  WindowHome& home() { return home_; }
  const SilentProxy& proxy() const { return proxy_; }
  // The session's driver, from start() on.
  WebDriver& driver() { return *driver_; }
  // The window's and the driver's standard error.
  const std::string& log() const { return log_; }
  // How often the text stands in the log.
  std::size_t log_count(std::string_view text) const;
  // The window's process, a child of the driver.
  pid_t window_pid() const;

  // Runs the script every 100 ms until it returns something other than null or false.
  Result<nlohmann::json> wait_for(const std::string& script, int attempts = 100);

 private:
  WindowHome home_;
  ScopedEnvironment environment_;
  SilentProxy proxy_;
  std::string log_;
  // Made by start(), once the environment is complete: the driver hands it on to the window.
  std::unique_ptr<WebDriver> driver_;
  Result<void> started_ = Failure("the window was not started");
};
