/*
 * Sets up a shared window session: a tmp directory in the scratch home, web traffic routed to the
 * loopback proxy, each file variable set to its scratch path, then a WebDriver logging to
 * window.log.
 */
#include "page_session.h"

#include <filesystem>

PageSession::PageSession(const FileVariables& files_named_by_variables) {
  std::filesystem::create_directories(home_.path("tmp"));
  route_web_traffic_to(environment_, proxy_);
  for (const auto& [name, file] : files_named_by_variables) {
    environment_.set(name, home_.path(file));
  }
  driver_ = std::make_unique<WebDriver>(home_.path("window.log"));
}

PageSession::~PageSession() { (void)driver_->end_session(); }

Result<void> PageSession::start() {
  auto started = driver_->start_session(QUORVANE_AUTOMATION_EXECUTABLE);
  // A failed start is returned as it is, before any frame check.
  if (!started) return started;
  if (!page_shows_frame(*driver_)) return Failure("the page never drew its frame");
  return {};
}
