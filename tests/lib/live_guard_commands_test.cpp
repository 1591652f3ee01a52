/*
 * Drives the live-guard commands through handle_invoke in one fixed sequence and checks each
 * reply's success flag and body text. The steps share the watch that start_folder_watch leaves
 * running, so each expectation depends on the steps before it. Status is JSON null before any
 * start and then echoes the watched folder. A second stop fails once the first stop has ended the
 * watch.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "lib/invoke_test_support.h"
#include "support/scan_test_support.h"

namespace {

TEST(LiveGuardCommands, AnswerTheStartStopAndStatus) {
  TempFolder root;
  ScopedEnvironment environment;
  environment.use_home(root.make_folder("home"));
  std::string watched = root.make_folder("watched");
  // Whichever step fails, the watch ends with the test.
  struct WatchStopper {
    // Its reply is ignored: after the sequence's own stops it fails, but it still ends any watch
    // left running by an early exit.
    ~WatchStopper() { invoke_command("stop_folder_watch", nlohmann::json::object()); }
  } stopper;
  // The replies are what is checked here; the events have tests of their own.
  AppHandle app{[](const std::string&, const std::string&) {}, {}};
  struct Step {
    std::string command;
    nlohmann::json payload;
    bool success;
    std::string body;
  };
  const Step steps[] = {
      {"folder_watch_status", nlohmann::json::object(), true, "null"},
      {"start_folder_watch", nlohmann::json::object(), false,
       "invalid args `folder` for command `start_folder_watch`: command start_folder_watch "
       "missing required key folder"},
      {"start_folder_watch", {{"folder", watched}}, true, nlohmann::json(watched).dump()},
      {"folder_watch_status", nlohmann::json::object(), true, nlohmann::json(watched).dump()},
      {"stop_folder_watch", nlohmann::json::object(), true,
       nlohmann::json("Live guard stopped for " + watched).dump()},
      {"stop_folder_watch", nlohmann::json::object(), false, "No live guard is currently running."},
  };
  for (const auto& [command, payload, success, body] : steps) {
    auto outcome = invoke_command(command, payload, app);
    ASSERT_TRUE(outcome.handled && outcome.reply) << command;
    EXPECT_EQ(outcome.reply->success, success) << command;
    EXPECT_EQ(outcome.reply->body, body) << command;
  }
}

}  // namespace
