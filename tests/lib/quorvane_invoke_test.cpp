// quorvane-invoke as a developer runs it: real process, requests on standard input.
#include <stdio.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>

#include "support/scratch_home.h"

namespace {

const std::string Tool = std::string(QUORVANE_BINARY_DIR) + "/tools/quorvane-invoke";

struct ToolRun {
  std::string output;
  int status;
};

ToolRun run_tool(const ScratchHome& home, const std::string& arguments, const std::string& input) {
  home.write("requests.txt", input);
  const std::string command = Tool + arguments + " < " + home.path("requests.txt") + " 2>&1";
  FILE* tool = ::popen(command.c_str(), "r");
  if (tool == nullptr) return {"", -1};
  std::string output;
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, tool)) output.append(buffer, got);
  return {output, ::pclose(tool)};
}

std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// Half an emoji in a pasted message is checked, not refused as "not JSON".
TEST(QuorvaneInvoke, ChecksAMessageHoldingALoneSurrogateEscape) {
  ScratchHome home;
  const std::string message = R"({"message":"FREE \ud83d gift card!!! act now"})";
  const ToolRun lines = run_tool(home, "", R"({"cmd":"check_message","args":)" + message + "}\n");
  EXPECT_EQ(lines.status, 0);
  ASSERT_TRUE(lines.output.starts_with("{\"ok\":{\"safe\":")) << lines.output;
  EXPECT_NE(lines.output.find("gift card"), std::string::npos);

  const ToolRun one = run_tool(home, " check_message '" + message + "'", "");
  EXPECT_EQ(one.status, 0) << one.output;
  EXPECT_EQ("{\"ok\":" + one.output.substr(0, one.output.size() - 1) + "}\n", lines.output);
}

// Arguments nested a million deep are refused like any argument of the wrong kind, and the
// line after them is still answered.
TEST(QuorvaneInvoke, AnswersArgumentsNestedAMillionDeepInLineMode) {
  ScratchHome home;
  const std::string deep = nested_arrays(1'000'000);
  const ToolRun run = run_tool(home, "",
                               R"({"cmd":"check_url","args":{"url":)" + deep + "}}\n" +
                                   R"({"cmd":"check_url","args":)" + deep + "}\n" +
                                   R"({"cmd":"get_stats"})" + "\n");
  EXPECT_EQ(run.status, 0);
  const std::string expected_first =
      "{\"err\":\"invalid args `url` for command `check_url`: invalid type: sequence, expected a "
      "string\"}\n{\"err\":\"invalid args `url` for command `check_url`: command check_url "
      "missing required key url\"}\n{\"ok\":{";
  EXPECT_TRUE(run.output.starts_with(expected_first)) << run.output.substr(0, 400);
}

// Lines arrive in blocks: a last line without its line break and very long lines still count.
TEST(QuorvaneInvoke, ReadsEveryLineWhateverItsLength) {
  ScratchHome home;
  const std::string long_url(300'000, 'a');
  const ToolRun run = run_tool(home, "",
                               "\n  \r\n"
                               R"({"cmd":"check_url","args":{"url":")" +
                                   long_url +
                                   "\"}}\n"
                                   R"({"cmd":"nope"})");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.output.starts_with("{\"ok\":{\"safe\":")) << run.output.substr(0, 200);
  EXPECT_TRUE(run.output.ends_with("}\n{\"err\":\"Command nope not found\"}\n"))
      << run.output.substr(run.output.size() - 200);
}

// Arguments that are not JSON are refused with exit status 1, and shown as UTF-8 whatever their
// bytes; a request line holding a NUL byte is refused whole rather than run up to the NUL.
TEST(QuorvaneInvoke, RefusesWhatIsNotJson) {
  ScratchHome home;
  const ToolRun one = run_tool(home, " check_url '{\"url\":\"\xff'", "");
  EXPECT_TRUE(WIFEXITED(one.status));
  EXPECT_EQ(WEXITSTATUS(one.status), 1);
  EXPECT_EQ(one.output, "the arguments are not valid JSON: {\"url\":\"\xEF\xBF\xBD\n");

  const std::string stats = R"({"cmd":"get_stats","args":{}})";
  const ToolRun lines = run_tool(home, "", stats + std::string(1, '\0') + "junk\n" + stats + "\n");
  EXPECT_EQ(lines.status, 0);
  const std::string refused = R"({"err":"a request line is {\"cmd\": NAME, \"args\": VALUE}"})";
  EXPECT_TRUE(lines.output.starts_with(refused + "\n{\"ok\":{")) << lines.output;
}

}  // namespace
