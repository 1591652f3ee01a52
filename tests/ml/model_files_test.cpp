#include "ml/model_files.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/scratch_home.h"

namespace {

TEST(ModelFiles, CreatesTheMlFolderUnderTheRoamingDataFolder) {
  ScratchHome home;
  EXPECT_EQ(ml::ml_dir(), home.path("data/Quorvane/ml"));
  EXPECT_TRUE(platform::is_existing_folder(home.path("data/Quorvane/ml")));
  EXPECT_EQ(ml::model_path(), home.path("data/Quorvane/ml/deepfake_vit.onnx"));
  EXPECT_EQ(ml::runtime_path(), home.path("data/Quorvane/ml/libonnxruntime.so"));
}

TEST(ModelFiles, FallsBackToTheHomeDataFolder) {
  ScratchHome home;
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(ml::ml_dir(), home.path(".local/share/Quorvane/ml"));
}

TEST(ModelFiles, FailsWithoutAnyDataFolder) {
  ScratchHome home;
  ::setenv("XDG_DATA_HOME", "relative/data", 1);
  ::unsetenv("HOME");
  for (const auto& path : {ml::ml_dir(), ml::model_path(), ml::runtime_path()}) {
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error(), "No config directory available");
  }
}

TEST(ModelFiles, ReportsAFolderThatCannotBeCreated) {
  ScratchHome home;
  home.write("data/Quorvane", "a file where the product folder belongs");
  auto folder = ml::ml_dir();
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Failed to create ML dir: Not a directory (os error 20)");
}

}  // namespace
