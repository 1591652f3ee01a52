// One watch run end to end through the developer tool's line protocol on standard input.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "scanner/file_analysis.h"
#include "scanner/live_guard.h"
#include "support/scan_test_support.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// quorvane-invoke with no arguments, fed and read through pipes.
class InvokeTool {
 public:
  InvokeTool() {
    int to_child[2];
    int from_child[2];
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    std::string program = QUORVANE_BINARY_DIR "/tools/quorvane-invoke";
    char* argv[] = {program.data(), nullptr};
    int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    input_ = to_child[1];
    output_ = from_child[0];
    if (spawned != 0) throw std::runtime_error("cannot start " + program);
  }
  ~InvokeTool() {
    ::close(input_);
    ::close(output_);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

  void send(const nlohmann::json& request) {
    std::string line = request.dump() + "\n";
    ASSERT_EQ(::write(input_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }

  // The next output line as JSON, or nothing when none comes before the deadline.
  std::optional<nlohmann::json> next_line(std::chrono::seconds timeout = std::chrono::seconds(20)) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
      if (auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return nlohmann::json::parse(line);
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd wait{output_, POLLIN, 0};
      if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      ssize_t got = ::read(output_, chunk, sizeof chunk);
      if (got <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string buffer_;
};

TEST(LiveGuardThroughTheInvokeTool, PrintsBothEventsForANewFile) {
  TempFolder root;
  ScopedEnvironment environment;
  environment.use_home(root.make_folder("home"));
  std::string watched = root.make_folder("watched");
  InvokeTool tool;

  tool.send({{"cmd", "start_folder_watch"}, {"args", {{"folder", watched}}}});
  EXPECT_EQ(tool.next_line(), nlohmann::json({{"ok", watched}}));
  tool.send({{"cmd", "folder_watch_status"}});
  EXPECT_EQ(tool.next_line(), nlohmann::json({{"ok", watched}}));

  std::string file =
      root.write("watched/setup.ps1", "Invoke-Expression (New-Object Net.WebClient)");
  auto announced = tool.next_line();
  ASSERT_TRUE(announced);
  EXPECT_EQ(*announced,
            nlohmann::json({{"event", "new-file-detected"}, {"payload", {{"path", file}}}}));
  auto scanned = tool.next_line();
  ASSERT_TRUE(scanned);
  EXPECT_EQ((*scanned)["event"], "auto-scan-result");
  EXPECT_EQ((*scanned)["payload"], nlohmann::json::parse(to_compact_json(
                                       scanner::AutoScanEvent{file, scanner::analyse_file(file)})));

  tool.send({{"cmd", "stop_folder_watch"}});
  EXPECT_EQ(tool.next_line(), nlohmann::json({{"ok", "Live guard stopped for " + watched}}));
  tool.send({{"cmd", "stop_folder_watch"}});
  EXPECT_EQ(tool.next_line(), nlohmann::json({{"err", "No live guard is currently running."}}));
}

}  // namespace
