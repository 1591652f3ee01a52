// One watch run end to end through the developer tool's line protocol on standard input.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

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
    // O_CLOEXEC keeps the test's own ends out of the child. The dup2 actions still give the child
    // descriptors 0 and 1, because dup2 clears that flag on the copy.
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    std::string program = QUORVANE_BINARY_DIR "/tools/quorvane-invoke";
    char* argv[] = {program.data(), nullptr};
    // environ hands over the test's current environment, including the home that SetUp placed in
    // it.
    int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    // The parent keeps only its own ends. A read therefore ends at end of file once the tool
    // exits, and the tool sees end of input when input_ is closed.
    input_ = to_child[1];
    output_ = from_child[0];
    if (spawned != 0) throw std::runtime_error("cannot start " + program);
  }
  // SIGKILL and waitpid end and reap the child even while it is stopped or still working.
  ~InvokeTool() {
    ::close(input_);
    ::close(output_);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

  // Stops the whole process, as a suspended session would, until resume().
  void pause() {
    ASSERT_EQ(::kill(pid_, SIGSTOP), 0);
    int status = 0;
    // WUNTRACED waits until the stop has taken effect, so files written after pause() arrive while
    // the tool cannot read its change queue.
    ASSERT_EQ(::waitpid(pid_, &status, WUNTRACED), pid_);
    ASSERT_TRUE(WIFSTOPPED(status));
  }
  void resume() { ASSERT_EQ(::kill(pid_, SIGCONT), 0); }

  void send(const nlohmann::json& request) {
    std::string line = request.dump() + "\n";
    ASSERT_EQ(::write(input_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }

  // The next output line as JSON, or nothing when none comes before the deadline.
  std::optional<nlohmann::json> next_line(std::chrono::seconds timeout = std::chrono::seconds(20)) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
      // A complete line already buffered is returned before any wait, so several lines from one
      // read are handed out one per call.
      if (auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return nlohmann::json::parse(line);
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd wait{output_, POLLIN, 0};
      // A poll timeout or interruption loops back, and the deadline check above ends the wait.
      if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      ssize_t got = ::read(output_, chunk, sizeof chunk);
      // End of file or a read error means the stream yields nothing more.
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

class LiveGuardThroughTheInvokeTool : public ::testing::Test {
 protected:
  void SetUp() override {
    environment.use_home(root.make_folder("home"));
    watched = root.make_folder("watched");
    tool.emplace();  // after the environment is set, which the tool inherits
    tool->send({{"cmd", "start_folder_watch"}, {"args", {{"folder", watched}}}});
    // The watch is running once the tool echoes the folder.
    ASSERT_EQ(tool->next_line(), nlohmann::json({{"ok", watched}}));
  }

  TempFolder root;
  ScopedEnvironment environment;
  std::string watched;
  // Members are destroyed in reverse order, so the tool is killed before the environment is
  // restored and root's folders are removed.
  std::optional<InvokeTool> tool;
};

TEST_F(LiveGuardThroughTheInvokeTool, PrintsBothEventsForANewFile) {
  tool->send({{"cmd", "folder_watch_status"}});
  EXPECT_EQ(tool->next_line(), nlohmann::json({{"ok", watched}}));

  std::string file =
      root.write("watched/setup.ps1", "Invoke-Expression (New-Object Net.WebClient)");
  auto announced = tool->next_line();
  ASSERT_TRUE(announced);
  EXPECT_EQ(*announced,
            nlohmann::json({{"event", "new-file-detected"}, {"payload", {{"path", file}}}}));
  auto scanned = tool->next_line();
  ASSERT_TRUE(scanned);
  EXPECT_EQ((*scanned)["event"], "auto-scan-result");
  // The expected payload comes from the same analysis run in the test process, so no score is
  // written into the test.
  EXPECT_EQ((*scanned)["payload"], nlohmann::json::parse(to_compact_json(
                                       scanner::AutoScanEvent{file, scanner::analyse_file(file)})));

  tool->send({{"cmd", "stop_folder_watch"}});
  EXPECT_EQ(tool->next_line(), nlohmann::json({{"ok", "Live guard stopped for " + watched}}));
  // A second stop finds no watch and is rejected.
  tool->send({{"cmd", "stop_folder_watch"}});
  EXPECT_EQ(tool->next_line(), nlohmann::json({{"err", "No live guard is currently running."}}));
}

// While the program is paused, more files arrive than the system queues changes for: every
// one of them is still announced and scanned, once.
TEST_F(LiveGuardThroughTheInvokeTool, ScansEachFileThatArrivedWhileItWasPaused) {
  std::size_t queue_limit = 0;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queue_limit;
  ASSERT_GT(queue_limit, 0u);
  if (queue_limit > 200'000) GTEST_SKIP() << "the queue limit is too high to overflow here";
  tool->pause();
  // Each file makes three changes (created, written, closed).
  std::size_t files = queue_limit / 2 + 100;
  // With a limit of 16384, for example, 8292 files make about 24876 changes, well over what the
  // queue holds.
  for (std::size_t i = 0; i < files; ++i) root.write("watched/" + std::to_string(i), "text");
  tool->resume();

  // Both events of each path, counted until the stream falls quiet.
  std::map<std::pair<std::string, std::string>, int> counts;
  // Counts every line read until the scan result for path arrives. It gives false when 20 seconds
  // pass with no line.
  auto read_until = [&](const std::string& path) {
    while (auto line = tool->next_line()) {
      std::string event = (*line)["event"];
      std::string seen_path = (*line)["payload"]["path"];
      ++counts[{event, seen_path}];
      if (seen_path == path && event == "auto-scan-result") return true;
    }
    return false;
  };
  auto path_of = [&](std::size_t i) { return watched + "/" + std::to_string(i); };
  auto count = [&](const char* event, std::size_t i) { return counts[{event, path_of(i)}]; };
  for (std::size_t i = 0; i < files; ++i) {
    // Results can arrive in any order, so a file already counted needs no further reading.
    if (count("auto-scan-result", i) == 0 && !read_until(path_of(i))) break;
  }
  std::size_t scanned = 0;
  for (std::size_t i = 0; i < files; ++i) scanned += count("auto-scan-result", i) > 0;
  ASSERT_EQ(scanned, files);
  // What came after the files came before this marker's result.
  ASSERT_TRUE(read_until(root.write("watched/marker", "marker")));
  for (std::size_t i = 0; i < files; ++i) {
    // A file reported twice would show here as a count of 2.
    EXPECT_EQ(count("new-file-detected", i), 1) << path_of(i);
    EXPECT_EQ(count("auto-scan-result", i), 1) << path_of(i);
  }
}

}  // namespace
