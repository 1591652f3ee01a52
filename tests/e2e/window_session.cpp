#include "window_session.h"

#include <chrono>
#include <thread>

#include "window_probes.h"

WindowSession::WindowSession(const std::map<std::string, std::string>& environment) {
  environment_.set("HOME", home_.path());
  environment_.set("XDG_CONFIG_HOME", home_.make_folder("config"));
  environment_.set("XDG_DATA_HOME", home_.make_folder("data"));
  environment_.set("XDG_CACHE_HOME", home_.make_folder("cache"));
  environment_.set("TMPDIR", home_.make_folder("tmp"));
  for (const auto& [name, value] : environment) environment_.set(name, value);
  log_ = home_ / "window.log";
  driver_ = std::make_unique<WebDriver>(log_);
  started_ = driver_->start_session(QUORVANE_AUTOMATION_EXECUTABLE);
  if (!started_) return;
  auto ready =
      wait_for("return document.readyState === 'complete' && window.__QUORVANE__ !== undefined");
  if (!ready) started_ = Failure("the page did not come up: " + ready.error());
}

WindowSession::~WindowSession() {
  if (started_) (void)driver_->end_session();
  driver_.reset();
}

pid_t WindowSession::window_pid() const {
  return ::window_pid(driver_->driver_pid(), QUORVANE_AUTOMATION_EXECUTABLE);
}

nlohmann::json WindowSession::invoke(const std::string& command, const nlohmann::json& args) {
  auto outcome = driver_->run_async(
      "const [cmd, args, done] = arguments;"
      "window.__QUORVANE__.invoke(cmd, args).then((v) => done({ok: v}),"
      " (e) => done({err: String(e)}));",
      {command, args});
  if (!outcome) return {{"driver", outcome.error()}};
  return *outcome;
}

Result<nlohmann::json> WindowSession::wait_for(const std::string& script, int attempts) {
  std::string last_error = "never true";
  for (int attempt = 0; attempt < attempts; ++attempt) {
    auto value = driver_->run(script);
    if (value && !value->is_null() && *value != false) return *value;
    if (!value) last_error = value.error();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return Failure(last_error);
}

std::size_t WindowSession::log_count(std::string_view text) const {
  std::string log = read_text(log_);
  std::size_t count = 0;
  for (std::size_t at = 0; (at = log.find(text, at)) != std::string::npos; at += text.size()) {
    ++count;
  }
  return count;
}
