#include "lib/build_sources.h"

#include <gtest/gtest.h>

#include <string>

#include "config/build_settings.h"
#include "lib/invoke_test_support.h"
#include "support/scratch_home.h"

namespace {

TEST(BuildSources, AreTheBuildsSettings) {
  const ml::ModelExpectation model = commands::this_build_model_expectation();
  EXPECT_EQ(model.sha256, build_settings::expected_model_sha256);
  EXPECT_EQ(model.size, build_settings::expected_model_size);

  const ml::InstallSources built = commands::this_build_install_sources();
  EXPECT_EQ(built.runtime_archive_url, "https://" +
                                           std::string(build_settings::runtime_download_host) +
                                           std::string(ml::RuntimeArchiveUrlPath));
  EXPECT_EQ(built.model_url, "https://" + std::string(build_settings::model_download_host) +
                                 std::string(ml::ModelUrlPath));
  EXPECT_EQ(built.expected_runtime_archive_sha256, build_settings::expected_runtime_archive_sha256);
  EXPECT_EQ(built.model.sha256, model.sha256);
  EXPECT_EQ(built.model.size, model.size);
  EXPECT_TRUE(built.http.trusted_ca_file.empty());
  EXPECT_EQ(built.http.user_agent, "Quorvane/0.9.0");
}

TEST(BuildSources, TheCommandsJudgeTheClassifierByTheBuildsExpectation) {
  ScratchHome home;
  home.write("data/Quorvane/ml/deepfake_vit.onnx", "a stand-in for the classifier file");
  home.write("data/Quorvane/ml/libonnxruntime.so", "library");
  // The stand-in is not the build's classifier, whatever digest the build carries.
  auto status = invoke_command("deepfake_model_status", nlohmann::json::object());
  ASSERT_TRUE(status.reply && status.reply->success);
  EXPECT_EQ(nlohmann::json::parse(status.reply->body)["message"], ml::MismatchText);
  auto stats = invoke_command("get_stats", nlohmann::json::object());
  ASSERT_TRUE(stats.reply && stats.reply->success);
  EXPECT_EQ(nlohmann::json::parse(stats.reply->body)["models_loaded"], false);
}

}  // namespace
