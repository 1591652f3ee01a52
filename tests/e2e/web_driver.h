// A WebDriver client for the end-to-end tests: WebKitWebDriver on a loopback port, one
// session whose browser is the test build of the window.
#pragma once

#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/result.h"

class WebDriver {
 public:
  // Starts the driver in this process's environment; its standard error (and the
  // window's) goes to the log file.
  WebDriver(const std::string& log_path);
  ~WebDriver();
  WebDriver(const WebDriver&) = delete;
  WebDriver& operator=(const WebDriver&) = delete;

  Result<void> start_session(const std::string& browser_binary);
  // A new session with a browser that runs already, reached at its inspector's address
  // ("127.0.0.1:port"): the driver drops its session when the page's process ends.
  Result<void> attach_session(const std::string& inspector_address);
  Result<void> end_session();

  // The command's "value", or the driver's error message.
  Result<nlohmann::json> get(const std::string& command);
  Result<nlohmann::json> post(const std::string& command, const nlohmann::json& body);
  Result<nlohmann::json> remove(const std::string& command);

  // Runs an async script: the last argument is the callback that ends it.
  Result<nlohmann::json> run_async(const std::string& script, nlohmann::json args = {});
  Result<nlohmann::json> run(const std::string& script, nlohmann::json args = {});

  // invoke(cmd, args) through the page's bridge: {"ok": value} or {"err": message}.
  Result<nlohmann::json> invoke_in_page(const std::string& command, const nlohmann::json& args);

  // Clicks the first element that the CSS selector finds, as a user's pointer would.
  Result<void> click(const std::string& css_selector);
  // Types the text into that element key by key, as a user's keyboard would.
  Result<void> type_into(const std::string& css_selector, const std::string& text);
  // Empties that field as a user would.
  Result<void> clear(const std::string& css_selector);

  pid_t driver_pid() const { return driver_; }

 private:
  Result<void> open_session(const nlohmann::json& browser_options);
  Result<nlohmann::json> request(const char* method, const std::string& path,
                                 const std::string& body);
  // The driver's reference to the first element that the CSS selector finds.
  Result<std::string> find_element(const std::string& css_selector);
  pid_t driver_ = -1;
  int port_ = 0;
  std::string session_;
};

std::string base64_decode(const std::string& text);
