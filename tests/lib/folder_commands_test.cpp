#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "lib/invoke_test_support.h"
#include "support/scan_test_support.h"

namespace {

// A script the file analysis judges unsafe, so that its path shows in dangerous_files.

TEST(QuickScanCommand, ScansTheChosenFolder) {
  TempFolder root;
  ScopedEnvironment environment;
  environment.use_home(root.make_folder("home"));
  std::string file = root.write("home/Downloads/x.ps1", DangerousScript);
  auto outcome = invoke_command("quick_scan_downloads", nlohmann::json::object());
  ASSERT_TRUE(outcome.reply && outcome.reply->success);
  auto reply = nlohmann::json::parse(outcome.reply->body);
  EXPECT_EQ(reply["folder"], root / "home/Downloads");
  EXPECT_EQ(reply["dangerous_files"], nlohmann::json::array({file}));
}

TEST(FolderScanCommand, RepliesTheRecordOrTheArgumentRefusal) {
  TempFolder root;
  std::string file = root.write("scan/x.ps1", DangerousScript);
  auto scanned = invoke_command("scan_folder", {{"path", root / "scan"}});
  ASSERT_TRUE(scanned.handled && scanned.reply && scanned.reply->success);
  auto reply = nlohmann::json::parse(scanned.reply->body);
  EXPECT_EQ(reply["folder"], root / "scan");
  EXPECT_EQ(reply["files_checked"], 1);
  EXPECT_EQ(reply["dangerous_files"], nlohmann::json::array({file}));

  struct Case {
    nlohmann::json payload;
    std::string refusal;
  };
  const Case cases[] = {
      {nlohmann::json::object(),
       "invalid args `path` for command `scan_folder`: command scan_folder missing required key "
       "path"},
      {{{"path", 3}},
       "invalid args `path` for command `scan_folder`: invalid type: integer `3`, expected a "
       "string"},
  };
  for (const auto& [payload, refusal] : cases) {
    auto refused = invoke_command("scan_folder", payload);
    ASSERT_TRUE(refused.reply);
    EXPECT_FALSE(refused.reply->success);
    EXPECT_EQ(refused.reply->body, refusal);
  }
}

}  // namespace
