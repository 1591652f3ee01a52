/*
 * Checks check_password, generate_password and check_consistency through dispatch. Argument errors
 * must match exact texts, and successful replies must equal the scanner functions' own results as
 * compact JSON. This shows the command layer neither trims the input nor reshapes the output.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lib/invoke_test_support.h"
#include "scanner/conversation_check.h"
#include "scanner/password_check.h"

namespace {

struct RefusalCase {
  const char* command;
  nlohmann::json payload;
  std::string expected;
};

// Each case isolates which argument is validated first and how. generate_password checks length
// before useSymbols, so a string length is reported even while useSymbols is absent, and only a
// valid length lets the missing useSymbols show.
TEST(PasswordConversationCommands, RefuseArgumentsInTableOrder) {
  // The u32 range is enforced: 4294967296, one past its top, and -1 are refused as invalid values,
  // while a string or null is an invalid type. An array payload has no keys, so check_consistency
  // reports thread as missing.
  const std::vector<RefusalCase> cases = {
      {"check_password", nlohmann::json::object(),
       "invalid args `password` for command `check_password`: command check_password missing "
       "required key password"},
      {"check_password",
       {{"password", 12}},
       "invalid args `password` for command `check_password`: invalid type: integer `12`, "
       "expected a string"},
      {"generate_password",
       {{"length", "12"}},
       "invalid args `length` for command `generate_password`: invalid type: string \"12\", "
       "expected u32"},
      {"generate_password",
       {{"length", 12}},
       "invalid args `useSymbols` for command `generate_password`: command generate_password "
       "missing required key useSymbols"},
      {"generate_password",
       {{"length", 12}, {"useSymbols", "true"}},
       "invalid args `useSymbols` for command `generate_password`: invalid type: string "
       "\"true\", expected a boolean"},
      {"generate_password",
       {{"length", 4294967296}, {"useSymbols", true}},
       "invalid args `length` for command `generate_password`: invalid value: integer "
       "`4294967296`, expected u32"},
      {"generate_password",
       {{"length", -1}, {"useSymbols", true}},
       "invalid args `length` for command `generate_password`: invalid value: integer `-1`, "
       "expected u32"},
      {"generate_password",
       {{"length", nullptr}, {"useSymbols", true}},
       "invalid args `length` for command `generate_password`: invalid type: null, expected "
       "u32"},
      {"check_consistency", nlohmann::json::array(),
       "invalid args `thread` for command `check_consistency`: command check_consistency "
       "missing required key thread"},
  };
  for (const RefusalCase& c : cases) {
    const InvokeOutcome outcome = invoke_command(c.command, c.payload);
    ASSERT_TRUE(outcome.handled) << c.command;
    ASSERT_TRUE(outcome.reply) << c.command;
    EXPECT_FALSE(outcome.reply->success) << c.payload.dump();
    EXPECT_EQ(outcome.reply->body, c.expected) << c.payload.dump();
  }
}

TEST(PasswordConversationCommands, ChecksThePasswordAsTyped) {
  // The empty, blank and space-padded passwords are sent unchanged, so a reply computed from
  // trimmed text would fail here.
  for (const std::string password : {"", " ", "  Kp7mQ2vX9nR4  ", "password1"}) {
    const InvokeOutcome outcome = invoke_command("check_password", {{"password", password}});
    ASSERT_TRUE(outcome.reply);
    EXPECT_TRUE(outcome.reply->success);
    EXPECT_EQ(outcome.reply->body, to_compact_json(scanner::check_password(password)));
  }
}

TEST(PasswordConversationCommands, RepliesTheGeneratedPasswordAsAJsonString) {
  struct Case {
    nlohmann::json length;
    bool use_symbols;
    std::size_t expected;
  };
  // Lengths are clamped to 12..128: 0 and 5 give 12 characters, 64 stays 64, and both 200 and the
  // u32 maximum 4294967295 give 128.
  const Case cases[] = {
      {0, false, 12}, {5, true, 12}, {64, true, 64}, {200, false, 128}, {4294967295u, true, 128}};
  for (const Case& c : cases) {
    const InvokeOutcome outcome =
        invoke_command("generate_password", {{"length", c.length}, {"useSymbols", c.use_symbols}});
    ASSERT_TRUE(outcome.reply);
    ASSERT_TRUE(outcome.reply->success);
    // The body is a JSON string literal, so it is parsed before measuring rather than counted with
    // its quotes.
    const nlohmann::json reply = nlohmann::json::parse(outcome.reply->body);
    ASSERT_TRUE(reply.is_string());
    EXPECT_EQ(reply.get<std::string>().size(), c.expected) << c.length;
  }
}

TEST(PasswordConversationCommands, ChecksTheThreadUntrimmed) {
  // Trimmed, the separator alone would be one message of "---"; as received it leaves none.
  for (const std::string thread : {"\n---\n", "   ", "I live in nigeria\n---\nCall +1 202 555"}) {
    const InvokeOutcome outcome = invoke_command("check_consistency", {{"thread", thread}});
    ASSERT_TRUE(outcome.reply);
    EXPECT_TRUE(outcome.reply->success);
    EXPECT_EQ(outcome.reply->body, to_compact_json(scanner::parse_conversation(thread)));
  }
  // Beyond matching the scanner, the count is pinned so that a scanner which itself trimmed would
  // also be caught.
  const InvokeOutcome separator = invoke_command("check_consistency", {{"thread", "\n---\n"}});
  EXPECT_EQ(nlohmann::json::parse(separator.reply->body)["messages_parsed"], 0);
}

}  // namespace
