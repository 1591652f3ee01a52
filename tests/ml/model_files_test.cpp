#include "ml/model_files.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/scratch_home.h"
#include "support/user_account.h"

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
  if (::geteuid() != 0) GTEST_SKIP() << "an account without a home needs root";
  ScratchHome home;
  ::setenv("XDG_DATA_HOME", "relative/data", 1);
  ::unsetenv("HOME");
  EXPECT_EQ(answer_as_account_without_home([] {
              std::string errors;
              for (const auto& path : {ml::ml_dir(), ml::model_path(), ml::runtime_path()})
                errors += (path ? "found " + *path : path.error()) + "\n";
              return errors;
            }),
            "No config directory available\nNo config directory available\n"
            "No config directory available\n");
}

TEST(ModelFiles, ReportsAFolderThatCannotBeCreated) {
  ScratchHome home;
  home.write("data/Quorvane", "a file where the product folder belongs");
  auto folder = ml::ml_dir();
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Failed to create ML dir: Not a directory (os error 20)");
}

}  // namespace
