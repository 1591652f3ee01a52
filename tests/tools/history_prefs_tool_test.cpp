#include <stdio.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/scratch_home.h"

namespace {

using nlohmann::json;

// The developer tool finds the files where the window does.
TEST(HistoryPrefsTool, AnswersThroughQuorvaneInvoke) {
  ScratchHome home;
  std::string requests =
      R"({"cmd":"log_scan_event","args":{"eventType":"url","target":"x","riskScore":1,"safe":true}})"
      "\n"
      R"({"cmd":"set_auto_start_live_guard","args":{"enabled":true}})"
      "\n"
      R"({"cmd":"get_auto_start_live_guard"})"
      "\n";
  home.write("requests.txt", requests);
  std::string command =
      std::string(QUORVANE_BINARY_DIR) + "/tools/quorvane-invoke < " + home.path("requests.txt");
  FILE* tool = ::popen(command.c_str(), "r");
  ASSERT_NE(tool, nullptr);
  std::string output;
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, tool)) output.append(buffer, got);
  EXPECT_EQ(::pclose(tool), 0);
  EXPECT_EQ(output, "{\"ok\":null}\n{\"ok\":\"Auto-start enabled\"}\n{\"ok\":true}\n");
  EXPECT_EQ(home.read("config/com.lumarkle.quorvane/prefs.json"),
            "{\n  \"auto_start_live_guard\": true\n}");
  EXPECT_EQ(json::parse(home.read("data/Quorvane/history.json")).size(), 1u);
}

}  // namespace
