/*
 * Runs analyze_deepfake through dispatch against files in a scratch home. Each test checks that
 * the record comes back as compact JSON, or checks how the path argument is read.
 */
#include <gtest/gtest.h>

#include "lib/invoke_test_support.h"
#include "support/scratch_home.h"

namespace {

TEST(AnalyzeDeepfakeCommand, RepliesWithTheRecordAsCompactJson) {
  ScratchHome home;
  // Signature bytes plus a camera maker's name are enough for the metadata screen to call it
  // likely real at 65.0 confidence.
  home.write("photo.png", "\x89PNG\r\n\x1A\nEXIF Canon");
  home.write("empty.png", "");
  struct Case {
    std::string file;
    std::string reply;
  };
  const Case cases[] = {
      {"photo.png",
       R"({"real":true,"confidence":65.0,"verdict":"Likely a real photo — camera metadata present",)"
       R"("signals":["File format is a valid png","Contains camera/phone metadata — consistent )"
       R"(with a real photo"],"note":"This screen reads file metadata only. The pixel-level AI )"
       R"(model is NOT installed, so a clean result is NOT proof an image is real. Enable the AI )"
       R"(model for a real deepfake check.","error":null,"ml_used":false,"fake_probability":null})"},
      {"empty.png",
       R"({"real":false,"confidence":0.0,"verdict":"Could not analyze","signals":[],"note":"",)"
       R"("error":"File is empty","ml_used":false,"fake_probability":null})"},
  };
  for (const Case& c : cases) {
    InvokeOutcome outcome = invoke_command("analyze_deepfake", {{"path", home.path(c.file)}});
    ASSERT_TRUE(outcome.handled);
    ASSERT_TRUE(outcome.reply.has_value());
    // Even the empty file's reply succeeds, because the check reports its failure inside the
    // record's error field.
    EXPECT_TRUE(outcome.reply->success) << c.file;
    EXPECT_EQ(outcome.reply->body, c.reply) << c.file;
  }
}

// The path text of a name that is not UTF-8 and holds a backslash is read back to that file.
TEST(AnalyzeDeepfakeCommand, ChecksThePhotoItsPathTextNames) {
  ScratchHome home;
  home.write("photo.png", "\x89PNG\r\n\x1A\nEXIF Canon");
  home.write("ph\xff\\o.png", "\x89PNG\r\n\x1A\nEXIF Canon");
  // A missing reply becomes a marker text, so the comparison fails instead of dereferencing an
  // empty optional.
  auto reply_to = [](const std::string& path) {
    InvokeOutcome outcome = invoke_command("analyze_deepfake", {{"path", path}});
    return outcome.reply ? outcome.reply->body : "<no reply>";
  };
  // Both files hold the same bytes, so equal replies show that the escaped path reached the oddly
  // named file instead of failing to find it.
  EXPECT_EQ(reply_to(home.path("ph\\xFF\\\\o.png")), reply_to(home.path("photo.png")));
}

TEST(AnalyzeDeepfakeCommand, RefusesAMissingPathArgument) {
  InvokeOutcome outcome = invoke_command("analyze_deepfake", nlohmann::json::object());
  ASSERT_TRUE(outcome.reply.has_value());
  EXPECT_FALSE(outcome.reply->success);
  EXPECT_EQ(outcome.reply->body,
            "invalid args `path` for command `analyze_deepfake`: command analyze_deepfake missing "
            "required key path");
}

}  // namespace
