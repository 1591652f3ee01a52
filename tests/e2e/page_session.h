// The test build's window over a scratch home, its web traffic kept on loopback, driven by one
// WebDriver session: what a suite of page cases (or a page benchmark) shares.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/result.h"
#include "support/scratch_home.h"
#include "web_driver.h"
#include "window_probes.h"

class PageSession {
 public:
  // Variable names, each with a file of the scratch home given relative to it.
  using FileVariables = std::vector<std::pair<std::string, std::string>>;

  // Each variable is set to its file's path before the window starts.
  explicit PageSession(const FileVariables& files_named_by_variables = {});
  ~PageSession();
  PageSession(const PageSession&) = delete;
  PageSession& operator=(const PageSession&) = delete;

  // Starts the window and waits until the page has drawn its frame.
  Result<void> start();

  ScratchHome& home() { return home_; }
  WebDriver& driver() { return *driver_; }
  const LoopbackListener& proxy() const { return proxy_; }

 private:
  ScratchHome home_;
  LoopbackListener proxy_;
  ScopedEnvironment environment_;
  // Made once the environment is set, which the driver hands on to the window.
  std::unique_ptr<WebDriver> driver_;
};
