/*
 * Runs one window under a WebDriver session in a scratch home. The constructor places the log file
 * in that home. start() creates the driver, which hands on the environment set so far, then waits
 * for the page. wait_for polls a script, and rejoin_window reconnects through the inspector
 * address found in the window's environment. The destructor ends any session the driver holds.
 */
#include "window_session.h"

#include <algorithm>
#include <filesystem>

WindowSession::WindowSession() : log_(home_.path("window.log")) {}

WindowSession::~WindowSession() {
  if (driver_ != nullptr) (void)driver_->end_session();
}

void WindowSession::set_environment(const std::string& name, const std::string& value) {
  environment_.set(name, value);
}

// started_ keeps the first failure: start_session's if that failed, otherwise wait_for_page's.
Result<void> WindowSession::start() {
  driver_ = std::make_unique<WebDriver>(log_);
  started_ = driver_->start_session(QUORVANE_AUTOMATION_EXECUTABLE);
  if (started_) started_ = wait_for_page();
  return started_;
}

Result<void> WindowSession::wait_for_page() {
  // True only once the document is complete, the bridge object exists and the product-name element
  // shows the expected name; 100 tries at 100 ms make the 10 s in the message.
  auto ready = wait_for(
      "const name = document.getElementById('product-name');"
      "return document.readyState === 'complete' && window.__QUORVANE__ !== undefined &&"
      " name !== null && name.textContent === 'Quorvane'");
  if (!ready) return Failure("the page did not show its frame within 10 s: " + ready.error());
  return {};
}

namespace {

// The address ("127.0.0.1:port") at which the driver told the window to serve its inspector.
std::string inspector_address(pid_t window) {
  constexpr std::string_view Name = "WEBKIT_INSPECTOR_SERVER=";
  const std::string environment = read_text("/proc/" + std::to_string(window) + "/environ");
  for (std::size_t at = 0; at < environment.size();) {
    std::size_t end = std::min(environment.find('\0', at), environment.size());
    std::string_view entry(environment.data() + at, end - at);
    if (entry.starts_with(Name)) return std::string(entry.substr(Name.size()));
    at = end + 1;
  }
  return "";
}

}  // namespace

Result<void> WindowSession::rejoin_window() {
  const std::string address = inspector_address(window_pid());
  if (address.empty()) return Failure("the window names no inspector server");
  // The dropped session still holds the driver's one place until it is ended.
  (void)driver_->end_session();
  Result<void> joined = Failure("never tried");
  // Up to 50 attaches at 100 ms apart; the last result is kept so its error can go into the
  // message.
  eventually([&] { return bool(joined = driver_->attach_session(address)); });
  if (!joined) return Failure("could not join the window at " + address + ": " + joined.error());
  return wait_for_page();
}

pid_t WindowSession::window_pid() const {
  return ::window_pid(driver_->driver_pid(), QUORVANE_AUTOMATION_EXECUTABLE);
}

Result<nlohmann::json> WindowSession::wait_for(const std::string& script, int attempts) {
  std::string last_error = "never true";
  nlohmann::json found;
  const bool held = eventually(
      [&] {
        auto value = driver_->run(script);
        if (!value) last_error = value.error();
        // Null and false mean not yet; any other value ends the wait and is returned.
        if (!value || value->is_null() || *value == false) return false;
        found = *value;
        return true;
      },
      attempts);
  if (!held) return Failure(last_error);
  return found;
}

std::size_t WindowSession::log_count(std::string_view text) const {
  std::string log = read_text(log_);
  std::size_t count = 0;
  // Matches are counted without overlap: "aa" stands twice in "aaaa".
  for (std::size_t at = 0; (at = log.find(text, at)) != std::string::npos; at += text.size()) {
    ++count;
  }
  return count;
}
