/*
 * Tests starting a program with arguments and collecting its standard output, standard error and
 * exit code together. It also checks that start failures come back as system error text and what
 * happens to killed or never-collected children. Each child is a small shell script written into a
 * temporary folder.
 */
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "support/scan_test_support.h"

namespace {

using platform::ChildProcess;

std::string script(const TempFolder& folder, std::string_view body) {
  return StandInDefender::install(folder, "child.sh", body);
}

TEST(ChildProcess, CapturesBothStreamsArgumentsAndExitCode) {
  TempFolder folder;
  auto child = ChildProcess::start(
      script(folder, "printf '%s|' \"$@\"\nprintf 'oops' >&2\nexit 3\n"), {"-a", "two words", ""});
  ASSERT_TRUE(child.has_value()) << child.error();
  auto output = child->collect();
  ASSERT_TRUE(output.has_value()) << output.error();
  EXPECT_EQ(output->standard_output, "-a|two words||");
  EXPECT_EQ(output->standard_error, "oops");
  EXPECT_EQ(output->exit_code, 3);
}

TEST(ChildProcess, ReadsLargeOutputOnBothPipesWithoutBlocking) {
  TempFolder folder;
  // Far more than a pipe holds, alternating between the streams: reading one to its end first
  // would deadlock.
  auto child = ChildProcess::start(script(folder,
                                          "i=0\nwhile [ $i -lt 40 ]; do\n"
                                          "  head -c 16384 /dev/zero | tr '\\0' o\n"
                                          "  head -c 16384 /dev/zero | tr '\\0' e >&2\n"
                                          "  i=$((i+1))\ndone\n"),
                                   {});
  ASSERT_TRUE(child.has_value()) << child.error();
  auto output = child->collect();
  ASSERT_TRUE(output.has_value()) << output.error();
  // 40 rounds of 16384 bytes make 655360 bytes on each stream.
  EXPECT_EQ(output->standard_output, std::string(40 * 16384, 'o'));
  EXPECT_EQ(output->standard_error, std::string(40 * 16384, 'e'));
  EXPECT_EQ(output->exit_code, 0);
}

TEST(ChildProcess, ReportsTheSystemErrorWhenItCannotStart) {
  TempFolder folder;
  auto missing = ChildProcess::start(folder / "missing", {});
  ASSERT_FALSE(missing.has_value());
  // The error is only the system's text and number, without the path.
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  std::string not_executable = folder.write("plain.sh", "#!/bin/sh\n");
  auto denied = ChildProcess::start(not_executable, {});
  ASSERT_FALSE(denied.has_value());
  EXPECT_EQ(denied.error(), "Permission denied (os error 13)");
}

TEST(ChildProcess, AKilledProcessEndsItsOutputAndReportsTheSignal) {
  TempFolder folder;
  std::string ready = folder / "ready";
  auto child = ChildProcess::start(
      script(folder, "echo started\n: > \"" + ready + "\"\nexec sleep 30\n"), {});
  ASSERT_TRUE(child.has_value()) << child.error();
  pid_t id = child->id();
  std::thread killer([id, ready] {
    // Waits at most 1000 × 10 ms, about ten seconds, for the ready file.
    for (int i = 0; i < 1000 && !std::filesystem::exists(ready); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let it reach the sleep
    platform::kill_process(id);
  });
  auto output = child->collect();
  killer.join();
  ASSERT_TRUE(output.has_value()) << output.error();
  EXPECT_EQ(output->standard_output, "started\n");
  // A death by signal is reported as 128 plus the signal number, the shell's convention.
  EXPECT_EQ(output->exit_code, 128 + SIGKILL);
}

TEST(ChildProcess, AProcessNeverCollectedIsKilledAndReaped) {
  TempFolder folder;
  pid_t id;
  {
    // The child is dropped without collect while sleep still runs, so its destruction has to end
    // and reap it.
    auto child = ChildProcess::start(script(folder, "exec sleep 30\n"), {});
    ASSERT_TRUE(child.has_value()) << child.error();
    id = child->id();
  }
  // Reaped: the id no longer names a child of this process.
  EXPECT_EQ(::kill(id, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

}  // namespace
