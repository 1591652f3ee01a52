#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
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

// A Downloads folder whose name is not UTF-8 is scanned by its own bytes, and shown with the
// byte escaped.
TEST(QuickScanCommand, ScansAFolderWhoseNameIsNotUtf8) {
  TempFolder root;
  ScopedEnvironment environment;
  environment.use_home(root.make_folder("home"));
  root.write("home/.config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/D\xff\"\n");
  root.write("home/D\xff/x.ps1", DangerousScript);
  auto outcome = invoke_command("quick_scan_downloads", nlohmann::json::object());
  ASSERT_TRUE(outcome.reply && outcome.reply->success);
  auto reply = nlohmann::json::parse(outcome.reply->body);
  const std::string shown = root / "home/D\\xFF";
  EXPECT_EQ(reply["folder"], shown);
  EXPECT_EQ(reply["error"], nullptr);
  EXPECT_EQ(reply["files_checked"], 1);
  EXPECT_EQ(reply["dangerous_files"], nlohmann::json::array({shown + "/x.ps1"}));
}

// Names that differ only in bytes that are not UTF-8, or in U+FFFD, are shown as texts of
// their own, and each text given back to a command reaches the file or folder it was shown for.
TEST(QuickScanCommand, ShowsEachPathAsATextThatLeadsBackToIt) {
  TempFolder root;
  ScopedEnvironment environment;
  environment.use_home(root.make_folder("home"));
  root.write("home/.config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/D\xff\"\n");
  const std::string names[] = {"x\xff.exe", "x\xfe.exe", "x\uFFFD.exe"};
  for (const std::string& name : names) root.write("home/D\xff/" + name, DangerousScript + name);
  struct WatchStopper {
    ~WatchStopper() { invoke_command("stop_folder_watch", nlohmann::json::object()); }
  } stopper;
  AppHandle app{[](const std::string&, const std::string&) {}, {}};
  auto reply_of = [&](const std::string& command, const nlohmann::json& payload) {
    auto outcome = invoke_command(command, payload, app);
    EXPECT_TRUE(outcome.reply && outcome.reply->success) << command << " " << payload.dump();
    return outcome.reply ? outcome.reply->body : "";
  };

  auto quick = nlohmann::json::parse(reply_of("quick_scan_downloads", nlohmann::json::object()));
  const std::string folder = root / "home/D\\xFF";
  EXPECT_EQ(quick["folder"], folder);
  ASSERT_EQ(quick["files_checked"], 3);
  std::vector<std::string> shown = quick["dangerous_files"];
  std::ranges::sort(shown);
  EXPECT_EQ(shown, (std::vector<std::string>{folder + "/x\\xFE.exe", folder + "/x\\xFF.exe",
                                             folder + "/x\uFFFD.exe"}));

  // Every file is dangerous, so the lists stand in the same order.
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string file = quick["dangerous_files"][i];
    EXPECT_EQ(nlohmann::json::parse(reply_of("scan_file", {{"path", file}})), quick["results"][i])
        << file;
  }
  auto scanned = nlohmann::json::parse(reply_of("scan_folder", {{"path", folder}}));
  EXPECT_EQ(scanned["folder"], folder);
  EXPECT_EQ(scanned["error"], nullptr);
  EXPECT_EQ(scanned["dangerous_files"], quick["dangerous_files"]);

  // The folder a blank start watches and replies is started again by its reply.
  const std::string watched = nlohmann::json(folder).dump();
  for (const std::string& given : {std::string(" "), folder}) {
    EXPECT_EQ(reply_of("start_folder_watch", {{"folder", given}}), watched) << given;
    EXPECT_EQ(reply_of("folder_watch_status", nlohmann::json::object()), watched);
    reply_of("stop_folder_watch", nlohmann::json::object());
  }
}

// The commands that fall back to the default folders read user-dirs.dirs only when it is a
// regular file: a FIFO there would hold them for ever and a link to /dev/zero would be one
// endless line. Such a file names no folder, and the next candidate is taken.
TEST(DefaultFolderCommands, PassOverAUserDirsFileThatIsNoRegularFile) {
  using namespace std::chrono_literals;
  TempFolder root;
  ScopedEnvironment environment;
  environment.use_home(root.make_folder("home"));
  const std::string user_dirs = root.make_folder("home/.config") + "/user-dirs.dirs";
  struct WatchStopper {
    ~WatchStopper() { invoke_command("stop_folder_watch", nlohmann::json::object()); }
  } stopper;
  AppHandle app{[](const std::string&, const std::string&) {}, {}};
  // The reply of a command run on a thread of its own, given ten seconds; a command still held
  // then is let go by writing to the FIFO, and fails the test.
  auto answer = [&](const std::string& command, const nlohmann::json& payload) {
    auto running =
        std::async(std::launch::async, [&] { return invoke_command(command, payload, app); });
    if (running.wait_for(10s) != std::future_status::ready) {
      ADD_FAILURE() << command << " is held by " << user_dirs;
      ::close(::open(user_dirs.c_str(), O_WRONLY | O_NONBLOCK));
    }
    InvokeOutcome outcome = running.get();
    return outcome.reply ? outcome.reply->body : "";
  };
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(user_dirs.c_str(), 0600), 0); }},
      {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", user_dirs); }},
  };
  for (const auto& [what, make] : cases) {
    SCOPED_TRACE(what);
    std::filesystem::remove(user_dirs);
    make();
    const std::string downloads = root.make_folder("home/Downloads");
    EXPECT_EQ(
        nlohmann::json::parse(answer("quick_scan_downloads", nlohmann::json::object()))["folder"],
        downloads);
    EXPECT_EQ(answer("start_folder_watch", {{"folder", " "}}), nlohmann::json(downloads).dump());
    answer("stop_folder_watch", nlohmann::json::object());

    std::filesystem::remove(downloads);
    EXPECT_EQ(
        nlohmann::json::parse(answer("quick_scan_downloads", nlohmann::json::object()))["error"],
        "Could not find a Downloads or Documents folder on this device.");
    EXPECT_EQ(answer("start_folder_watch", {{"folder", ""}}),
              "Could not find that folder to watch.");
  }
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
