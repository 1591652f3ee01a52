/*
 * Checks that deepfake_model_setup, in a build with no expected classifier digest, refuses with
 * the installer's fixed text rather than going on.
 */
#include <gtest/gtest.h>

#include "config/build_settings.h"
#include "lib/invoke_test_support.h"
#include "ml/model_installation.h"
#include "support/scratch_home.h"

namespace {

TEST(ModelSetupCommand, RefusesInABuildWithoutAClassifierDigest) {
  // A digest would let the command fetch the model, so only builds without a digest run this.
  if (!build_settings::expected_model_sha256.empty()) {
    GTEST_SKIP() << "this build carries a digest; the command would reach its real hosts";
  }
  ScratchHome home;
  auto outcome = invoke_command("deepfake_model_setup", nlohmann::json::object());
  ASSERT_TRUE(outcome.handled);
  ASSERT_TRUE(outcome.reply.has_value());
  EXPECT_FALSE(outcome.reply->success);
  EXPECT_EQ(outcome.reply->body, ml::NoModelDigestText);
}

}  // namespace
