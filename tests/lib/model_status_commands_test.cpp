/*
 * Checks the model-status reply both through full dispatch and by calling reply_model_status
 * directly with a failure.
 */
#include <gtest/gtest.h>

#include "lib/invoke_test_support.h"
#include "lib/model_status_reply.h"
#include "support/scratch_home.h"

namespace {

TEST(ModelStatusCommand, RepliesTheStatusThroughDispatch) {
  ScratchHome home;
  // A scratch home holds no ml files, so every flag is false, model_bytes is 0 and the message
  // names the metadata-only fallback.
  auto outcome = invoke_command("deepfake_model_status", nlohmann::json::object());
  ASSERT_TRUE(outcome.handled);
  ASSERT_TRUE(outcome.reply);
  EXPECT_TRUE(outcome.reply->success);
  EXPECT_EQ(outcome.reply->body,
            "{\"model_present\":false,\"model_valid\":false,\"runtime_present\":false,"
            "\"ready\":false,\"model_bytes\":0,\"message\":\"AI model not installed — deepfake "
            "check is using metadata screening only.\"}");
}

TEST(ModelStatusReply, SendsAFailureTextUnchanged) {
  std::optional<InvokeReply> reply;
  InvokeRequest request{"deepfake_model_setup",
                        nlohmann::json::object(),
                        false,
                        [&reply](InvokeReply r) { reply = std::move(r); },
                        {}};
  // A failure reply carries its text verbatim as the body, not wrapped in JSON quotes.
  reply_model_status(request, Failure("Failed to create ML dir: Not a directory (os error 20)"));
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->success);
  EXPECT_EQ(reply->body, "Failed to create ML dir: Not a directory (os error 20)");
}

}  // namespace
