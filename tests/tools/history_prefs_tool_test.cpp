#include <sched.h>
#include <stdio.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_home.h"
#include "support/user_account.h"

namespace {

using nlohmann::json;

const std::string Tool = std::string(QUORVANE_BINARY_DIR) + "/tools/quorvane-invoke";

// Starts the tool as a line session reading the requests in the file, or running the one
// command given instead; its standard output comes through the pipe.
FILE* start_tool(const std::string& arguments) {
  return ::popen((Tool + " " + arguments).c_str(), "r");
}

// Everything the tool prints, once it has ended with exit code 0.
std::string output_of(FILE* tool) {
  std::string output;
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, tool)) output.append(buffer, got);
  EXPECT_EQ(::pclose(tool), 0);
  return output;
}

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
  FILE* tool = start_tool("< " + home.path("requests.txt"));
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(output_of(tool), "{\"ok\":null}\n{\"ok\":\"Auto-start enabled\"}\n{\"ok\":true}\n");
  EXPECT_EQ(home.read("config/com.lumarkle.quorvane/prefs.json"),
            "{\n  \"auto_start_live_guard\": true\n}");
  EXPECT_EQ(json::parse(home.read("data/Quorvane/history.json")).size(), 1u);
}

// Two copies of the program logging at once, as two windows would.
TEST(HistoryPrefsTool, TwoSessionsLoggingAtOnceKeepEveryEventInTheirOrder) {
  ScratchHome home;
  constexpr int EventsEachSession = 100;
  const std::vector<std::string> sessions = {"session A", "session B"};
  std::vector<FILE*> tools;
  for (const std::string& session : sessions) {
    std::string requests;
    for (int i = 0; i < EventsEachSession; ++i) {
      json request = {{"cmd", "log_scan_event"},
                      {"args",
                       {{"eventType", "file"},
                        {"target", session + " " + std::to_string(i)},
                        {"riskScore", 1},
                        {"safe", true}}}};
      requests += request.dump() + "\n";
    }
    home.write(session + ".txt", requests);
  }
  for (const std::string& session : sessions) {
    tools.push_back(start_tool("< '" + home.path(session + ".txt") + "'"));
    ASSERT_NE(tools.back(), nullptr);
  }
  std::string every_reply_ok;
  for (int i = 0; i < EventsEachSession; ++i) every_reply_ok += "{\"ok\":null}\n";
  for (FILE* tool : tools) EXPECT_EQ(output_of(tool), every_reply_ok);

  FILE* reader = start_tool("get_scan_history");
  ASSERT_NE(reader, nullptr);
  json history = json::parse(output_of(reader));
  ASSERT_EQ(history.size(), sessions.size() * EventsEachSession);
  for (const std::string& session : sessions) {
    int next = 0;
    for (const json& entry : history) {
      ASSERT_NE(entry["type"], "integrity-warning");
      std::string target = entry["target"];
      if (target.starts_with(session + " ")) {
        EXPECT_EQ(target, session + " " + std::to_string(next++));
      }
    }
    EXPECT_EQ(next, EventsEachSession) << session;
  }
}

// Started without HOME, the tool finds the account's home in the user database: the preferences
// and the history land there, and nothing in the folder it was started in, which is also its
// temporary folder here. The child mounts a scratch home over the account's own, in a mount
// namespace of its own, so that the real home is never touched.
TEST(HistoryPrefsTool, WritesIntoTheAccountsHomeWhenStartedWithoutHome) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting over the account's home needs root";
  const std::optional<std::string> account = database_home();
  ASSERT_TRUE(account);
  ScratchHome home;
  TempFolder start;
  constexpr int NoMountNamespace = 77;
  const int exit_code = wait_for_exit(fork_running([&] {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(home.root().c_str(), account->c_str(), nullptr, MS_BIND, nullptr) != 0)
      return NoMountNamespace;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) ::unsetenv(name);
    if (::setenv("TMPDIR", start.path().c_str(), 1) != 0 || ::chdir(start.path().c_str()) != 0)
      return 1;
    for (const char* command :
         {R"( set_auto_start_live_guard '{"enabled":true}')",
          R"( log_scan_event '{"eventType":"url","target":"x","riskScore":1,"safe":true}')"}) {
      if (std::system((Tool + command + " > /dev/null").c_str()) != 0) return 2;
    }
    return 0;
  }));
  if (exit_code == NoMountNamespace) GTEST_SKIP() << "no mount namespace of its own here";
  ASSERT_EQ(exit_code, 0);
  EXPECT_EQ(home.read(".config/com.lumarkle.quorvane/prefs.json"),
            "{\n  \"auto_start_live_guard\": true\n}");
  EXPECT_EQ(json::parse(home.read(".local/share/Quorvane/history.json")).size(), 1u);
  EXPECT_EQ(folder_names(start.path()), std::vector<std::string>{});
}

// The folders on the way to the data files are opened as folders: only such an open mounts an
// automount point that has expired (an idle autofs or NFS one), as the system's own lookup of
// the path would, so that the history and the preferences are found behind it as when it is
// mounted. This machine has no such point; the system calls that strace records show the open.
TEST(HistoryPrefsTool, OpensEachFolderOnTheWayToTheDataFilesAsAFolder) {
  if (std::system("strace -qq -o /dev/null true 2> /dev/null") != 0) {
    GTEST_SKIP() << "strace cannot trace a program here";
  }
  ScratchHome home;
  const json event = {{"eventType", "url"}, {"target", "x"}, {"riskScore", 1}, {"safe", true}};
  for (const std::string command :
       {"log_scan_event '" + event.dump() + "'", "log_scan_event '" + event.dump() + "'",
        std::string(R"(set_auto_start_live_guard '{"enabled":true}')")}) {
    ASSERT_EQ(std::system((Tool + " " + command + " > /dev/null").c_str()), 0);
  }
  home.write("requests.txt", json({{"cmd", "get_scan_history"}}).dump() + "\n" +
                                 json({{"cmd", "get_auto_start_live_guard"}}).dump() + "\n" +
                                 json({{"cmd", "log_scan_event"}, {"args", event}}).dump() + "\n");
  FILE* tool = ::popen(("strace -f -qq -e trace=openat -o '" + home.path("trace.txt") + "' " +
                        Tool + " < '" + home.path("requests.txt") + "'")
                           .c_str(),
                       "r");
  ASSERT_NE(tool, nullptr);
  std::istringstream replies(output_of(tool));
  std::string history, auto_start, appended;
  std::getline(replies, history);
  std::getline(replies, auto_start);
  std::getline(replies, appended);
  EXPECT_EQ(json::parse(history)["ok"].size(), 2u);
  EXPECT_EQ(auto_start, R"({"ok":true})");
  EXPECT_EQ(appended, R"({"ok":null})");
  EXPECT_EQ(json::parse(home.read("data/Quorvane/history.json")).size(), 3u);

  std::set<std::string> folders;
  for (const std::string& data_folder :
       {home.path("data/Quorvane"), home.path("config/com.lumarkle.quorvane")}) {
    for (std::size_t start = 1; start <= data_folder.size();) {
      std::size_t slash = std::min(data_folder.find('/', start), data_folder.size());
      folders.insert(data_folder.substr(start, slash - start));
      start = slash + 1;
    }
  }
  const std::string trace = home.read("trace.txt");
  const std::regex held_open(R"re(openat\([^,]+, "([^"]*)", ([A-Z_|]*O_PATH[A-Z_|]*))re");
  std::set<std::string> opened_as_folders;
  for (std::sregex_iterator match(trace.begin(), trace.end(), held_open), end; match != end;
       ++match) {
    const std::string name = (*match)[1];
    if (!folders.contains(name)) continue;
    EXPECT_TRUE((*match)[2].str().find("O_DIRECTORY") != std::string::npos) << match->str();
    opened_as_folders.insert(name);
  }
  EXPECT_EQ(opened_as_folders, folders);
}

}  // namespace
