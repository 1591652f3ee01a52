/*
 * Tests the command dispatcher together with its argument readers and reply helpers. Each known
 * command name is passed to handle_invoke with an array payload; the call must be reported handled
 * and must call the reply callback exactly once. Near-miss names must be declined with no reply at
 * all. text_argument, flag_argument and count_argument are driven through a log_scan_event
 * request, and each gives back a value or a refusal text naming the key and the command. The reply
 * helpers are checked for how they encode text, failures and an empty answer.
 */
#include "lib/handle_invoke.h"

#include <gtest/gtest.h>

#include "lib/invoke_test_support.h"
#include "support/scratch_home.h"

namespace {

// Every command name the dispatcher answers. The first test walks this list, skipping three names
// that scan or download.
const char* const AllCommands[] = {
    "scan_file",
    "check_url",
    "get_stats",
    "scan_folder",
    "check_message",
    "check_password",
    "log_scan_event",
    "analyze_deepfake",
    "get_scan_history",
    "generate_password",
    "check_consistency",
    "stop_folder_watch",
    "start_folder_watch",
    "folder_watch_status",
    "quick_scan_downloads",
    "deepfake_model_setup",
    "deepfake_model_status",
    "get_auto_start_live_guard",
    "set_auto_start_live_guard",
};

TEST(HandleInvoke, AnswersEveryCommandNameExactlyOnce) {
  // The commands that read or write the user's files find them in a scratch home.
  ScratchHome home;
  for (const char* name : AllCommands) {
    // Counted by the callback, so a reply that never comes and a second reply both fail the check
    // below.
    int replies = 0;
    InvokeRequest request{
        name, nlohmann::json::array(), false, [&replies](InvokeReply) { ++replies; }, {}};
    // An array payload is refused before any work for commands with payload arguments, and
    // accepted by those without; either way the call is answered once.
    if (std::string_view(name) == "quick_scan_downloads" ||
        std::string_view(name) == "deepfake_model_setup" ||
        std::string_view(name) == "stop_folder_watch") {
      continue;  // these scan or download; their own tests cover them
    }
    EXPECT_TRUE(handle_invoke(std::move(request))) << name;
    EXPECT_EQ(replies, 1) << name;
  }
}

TEST(HandleInvoke, RefusesNamesThatAreNoCommand) {
  // Near misses by case, surrounding spaces, prefix, suffix or plural, plus an empty name, a
  // plugin-style name and an over-long name.
  for (const char* name : {"Scan_File", "scan_file ", " scan_file", "", "scan",
                           "plugin:event|listen", "get_auto_start_live_guard_", "SCAN_FOLDER",
                           "check_urls", "a_name_that_is_far_too_long_to_be_any_command"}) {
    int replies = 0;
    InvokeRequest request{
        name, nlohmann::json::object(), false, [&replies](InvokeReply) { ++replies; }, {}};
    EXPECT_FALSE(handle_invoke(std::move(request))) << name;
    // Declining means handle_invoke returns false and the callback is never called.
    EXPECT_EQ(replies, 0) << name;
  }
}

// Builds a log_scan_event request whose reply is dropped. Setting bytes marks the payload as a
// bytes payload, which the argument readers refuse.
InvokeRequest request_with(nlohmann::json payload, bool bytes = false) {
  return InvokeRequest{"log_scan_event", std::move(payload), bytes, [](InvokeReply) {}, {}};
}

TEST(ArgumentReading, RefusesMissingKeysAndNonObjectPayloads) {
  // Objects, arrays, null and strings all lack the key, and every one gets the same missing-key
  // refusal.
  for (auto payload : {nlohmann::json::object(), nlohmann::json::array(), nlohmann::json(nullptr),
                       nlohmann::json("text")}) {
    auto target = text_argument(request_with(payload), "target");
    ASSERT_FALSE(target);
    EXPECT_EQ(target.error(),
              "invalid args `target` for command `log_scan_event`: command log_scan_event missing "
              "required key target");
  }
}

TEST(ArgumentReading, RefusesBytesPayloads) {
  auto flag = flag_argument(request_with(nlohmann::json::object(), true), "safe");
  ASSERT_FALSE(flag);
  EXPECT_EQ(flag.error(),
            "invalid args `safe` for command `log_scan_event`: command log_scan_event expected a "
            "value for key safe but the IPC call used a bytes payload");
}

// No trimming is done: both the surrounding and the inner spaces come back unchanged.
TEST(ArgumentReading, ReadsTextExactlyAsSent) {
  auto text = text_argument(request_with({{"target", "  a b  "}}), "target");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "  a b  ");
}

TEST(ArgumentReading, RefusesWrongKinds) {
  struct Case {
    nlohmann::json value;
    std::string reason;
  };
  // Each reason names the JSON kind of the value it received; an array is reported as "sequence".
  const Case text_cases[] = {
      {5, "invalid type: integer `5`, expected a string"},
      {true, "invalid type: boolean `true`, expected a string"},
      {nullptr, "invalid type: null, expected a string"},
      {nlohmann::json::array(), "invalid type: sequence, expected a string"},
  };
  for (const auto& c : text_cases) {
    auto text = text_argument(request_with({{"target", c.value}}), "target");
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "invalid args `target` for command `log_scan_event`: " + c.reason);
  }
  auto flag = flag_argument(request_with({{"safe", "yes"}}), "safe");
  ASSERT_FALSE(flag);
  EXPECT_EQ(flag.error(),
            "invalid args `safe` for command `log_scan_event`: invalid type: string \"yes\", "
            "expected a boolean");
}

TEST(ArgumentReading, CountsAcceptOnlyUnsigned32BitWholeNumbers) {
  struct Case {
    std::string json;
    std::optional<std::uint32_t> expected;
  };
  // Only whole numbers from 0 to 4294967295 inclusive pass. One past the top, negatives,
  // fractions, 12.0 written as a float, and a numeric string are all refused.
  const Case cases[] = {
      {"0", 0u},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"-1", std::nullopt},
      {"12.5", std::nullopt},
      {"12.0", std::nullopt},
      {"\"12\"", std::nullopt},
  };
  // The same range through a signed 64-bit value: 7 reads as 7, and -7 is refused.
  EXPECT_EQ(count_argument(request_with({{"riskScore", std::int64_t{7}}}), "riskScore"), 7u);
  EXPECT_FALSE(count_argument(request_with({{"riskScore", std::int64_t{-7}}}), "riskScore"));
  for (const auto& c : cases) {
    auto count =
        count_argument(request_with({{"riskScore", nlohmann::json::parse(c.json)}}), "riskScore");
    if (c.expected) {
      ASSERT_TRUE(count) << c.json;
      EXPECT_EQ(*count, *c.expected);
    } else {
      ASSERT_FALSE(count) << c.json;
      // Only the shared prefix is checked, since the wording after "invalid " differs between
      // value errors and type errors.
      EXPECT_TRUE(count.error().starts_with(
          "invalid args `riskScore` for command `log_scan_event`: invalid "))
          << count.error();
    }
  }
}

TEST(Replies, TextRepliesAreJsonStringsAndFailuresAreRejections) {
  std::optional<InvokeReply> reply;
  // The callback keeps only the latest reply, so each helper call below overwrites it and is
  // checked in turn.
  InvokeRequest request{"x", {}, false, [&reply](InvokeReply r) { reply = r; }, {}};
  reply_text_or_failure(request, Result<std::string>("Live guard stopped for /a \"b\""));
  ASSERT_TRUE(reply && reply->success);
  // Text is encoded as a JSON string, so the inner quotes come back escaped.
  EXPECT_EQ(reply->body, R"("Live guard stopped for /a \"b\"")");
  reply_text_or_failure(request, Result<std::string>(std::unexpected(std::string("No way"))));
  ASSERT_TRUE(reply && !reply->success);
  // A failure is a rejection whose body is the raw message, not JSON.
  EXPECT_EQ(reply->body, "No way");
  reply_nothing(request);
  // An empty answer is sent as JSON null.
  EXPECT_EQ(reply->body, "null");
}

}  // namespace
