// Where /proc is not mounted (a sandbox that mounts none), the commands that read files on the
// user's behalf reach them all the same.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "lib/invoke_test_support.h"
#include "support/sandbox.h"
#include "support/scan_test_support.h"
#include "support/scratch_home.h"

namespace {

// Turns one request into a line naming the command, whether it replied or refused, and the body.
// The whole run can then be compared as text. A missing reply becomes its own line instead of
// failing here.
std::string reply_of(const std::string& command, const std::string& path) {
  InvokeOutcome outcome = invoke_command(command, {{"path", path}});
  if (!outcome.reply) return command + ": no reply";
  return command + (outcome.reply->success ? " replied " : " refused ") + outcome.reply->body;
}

TEST(CommandsWithoutProc, ScanAndCheckFilesAsWithProc) {
  if (::geteuid() != 0) GTEST_SKIP() << "a mount namespace of its own takes root";
  ScratchHome home;
  NoDefender no_defender;
  home.write("notes.txt", "plain notes");
  home.write("folder/tool.exe", "MZ " + DangerousScript);
  home.write("folder/readme.txt", "read me");
  home.write("photo.png", "\x89PNG\r\n\x1A\nEXIF Canon");
  // Each row pairs a command with the path it is given. The rows cover a plain file, a file the
  // analysis judges dangerous, a whole folder, and an image for deepfake analysis.
  const std::string requests[][2] = {{"scan_file", home.path("notes.txt")},
                                     {"scan_file", home.path("folder/tool.exe")},
                                     {"scan_folder", home.path("folder")},
                                     {"analyze_deepfake", home.path("photo.png")}};
  auto all_replies = [&] {
    std::string replies;
    for (const auto& [command, path] : requests) replies += reply_of(command, path) + "\n";
    return replies;
  };
  const std::string with_proc = all_replies();
  // The search matches only a string error value, not `"error":null`. So every baseline reply must
  // be a completed analysis, or matching it later would prove nothing.
  ASSERT_EQ(with_proc.find("\"error\":\""), std::string::npos) << with_proc;
  // An empty result means the sandbox could not be set up. The test is then skipped rather than
  // failed.
  auto without_proc = answer_without_proc(all_replies);
  if (!without_proc) GTEST_SKIP() << "the system refused the sandbox";
  EXPECT_EQ(*without_proc, with_proc);
}

}  // namespace
