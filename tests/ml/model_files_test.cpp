/*
 * Tests how ml_dir finds and holds the ml folder and how find_ml_file and open_ml_file probe it
 * for a model file. ml_dir takes the data folder from XDG_DATA_HOME, or else from HOME plus
 * .local/share, creates the product and ml folders beneath it with owner-only access, and refuses
 * a folder that other accounts can change. find_ml_file then looks up a name inside the folder
 * that ml_dir returned, and open_ml_file opens the entry that was found. Each test builds its own
 * ScratchHome first, and the first test's expectation shows that XDG_DATA_HOME then points at the
 * scratch home's data folder.
 */
#include "ml/model_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "support/data_file_fixtures.h"
#include "support/scratch_home.h"
#include "support/user_account.h"

namespace {

namespace fs = std::filesystem;

TEST(ModelFiles, CreatesTheMlFolderUnderTheRoamingDataFolder) {
  ScratchHome home;
  auto folder = ml::ml_dir();
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(folder->path, home.path("data/Quorvane/ml"));
  EXPECT_TRUE(platform::is_existing_folder(home.path("data/Quorvane/ml")));
  // The mode is compared exactly, so a freshly created folder carrying any group or other bit,
  // such as 0750, would fail here.
  EXPECT_EQ(fs::status(home.path("data/Quorvane/ml")).permissions(), fs::perms::owner_all);
}

TEST(ModelFiles, FallsBackToTheHomeDataFolder) {
  ScratchHome home;
  ::unsetenv("XDG_DATA_HOME");
  auto folder = ml::ml_dir();
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(folder->path, home.path(".local/share/Quorvane/ml"));
}

TEST(ModelFiles, FailsWithoutAnyDataFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "an account without a home needs root";
  ScratchHome home;
  ::setenv("XDG_DATA_HOME", "relative/data", 1);
  ::unsetenv("HOME");
  // A relative XDG_DATA_HOME is not used and HOME is unset, and the lambda runs as an account
  // without a home, so no base folder is left. A success is turned into a "found" string so that
  // an unexpected success shows its path in the mismatch.
  EXPECT_EQ(answer_as_account_without_home([] {
              auto folder = ml::ml_dir();
              return folder ? "found " + folder->path : folder.error();
            }),
            "No config directory available");
}

TEST(ModelFiles, ReportsAFolderThatCannotBeCreated) {
  ScratchHome home;
  // A plain file stands where the product folder belongs, so creating ml beneath it fails and the
  // OS error number is carried into the message.
  home.write("data/Quorvane", "a file where the product folder belongs");
  auto folder = ml::ml_dir();
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Failed to create ML dir: Not a directory (os error 20)");
}

// The folder must be closed to other accounts, as a data file's folder is; a sticky one, as
// /tmp is, and one writable by the user's own primary group are.
TEST(ModelFiles, TakesOnlyAnMlFolderClosedToOtherAccounts) {
  // One folder state per case; an empty error means ml_dir must accept the existing folder as it
  // is.
  struct Case {
    const char* name;
    fs::perms mode;
    gid_t group;
    const char* error;  // empty: taken
  };
  const Case cases[] = {
      {"the user's alone", fs::perms::owner_all, ::getegid(), ""},
      {"writable by all", fs::perms::all, ::getegid(),
       "Failed to create ML dir: Other accounts can change the folder"},
      {"writable by all, sticky", fs::perms::all | fs::perms::sticky_bit, ::getegid(), ""},
      {"writable by the user's own group", fs::perms::owner_all | fs::perms::group_all, ::getegid(),
       ""},
      {"writable by another group", fs::perms::owner_all | fs::perms::group_all, ::getegid() + 1,
       "Failed to create ML dir: Other accounts can change the folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Giving the folder to another group needs root, so those cases are skipped otherwise;
    // getegid() + 1 serves only as some group other than the user's own.
    if (c.group != ::getegid() && ::geteuid() != 0) continue;  // giving it away takes root
    ScratchHome home;
    const fs::path folder = home.path("data/Quorvane/ml");
    fs::create_directories(folder);
    // An owner of -1 leaves the owner unchanged, so only the group moves.
    ASSERT_EQ(::chown(folder.c_str(), static_cast<uid_t>(-1), c.group), 0);
    // The folder already exists with this mode, so ml_dir has to judge it rather than create it.
    fs::permissions(folder, c.mode);
    auto held = ml::ml_dir();
    if (*c.error == '\0') {
      EXPECT_TRUE(held) << held.error();
    } else {
      ASSERT_FALSE(held);
      EXPECT_EQ(held.error(), c.error);
    }
  }
}

// Only a regular file of the user's counts, and nothing is opened to find out: a FIFO never holds
// the caller.
TEST(ModelFiles, FindsOnlyARegularFileOfTheUsers) {
  // Each kind of unreadable entry is placed at the model's name, and the probe must report a file
  // exactly when that entry is a regular file, without blocking on it.
  for (const UnreadableDataFile& kind : UnreadableDataFiles) {
    SCOPED_TRACE(kind.name);
    ScratchHome home;
    auto folder = ml::ml_dir();
    ASSERT_TRUE(folder) << folder.error();
    make_unreadable_data_file(kind, folder->path + "/deepfake_vit.onnx");
    const bool regular = fs::is_regular_file(folder->path + "/deepfake_vit.onnx");
    EXPECT_EQ(ml::find_ml_file(*folder, ml::ModelFileName).has_value(), regular);
  }
  ScratchHome home;
  auto folder = ml::ml_dir();
  ASSERT_TRUE(folder) << folder.error();
  // Before anything is written the probe reports no file, which is distinct from an error.
  EXPECT_FALSE(ml::find_ml_file(*folder, ml::ModelFileName));
  home.write("data/Quorvane/ml/deepfake_vit.onnx", "the classifier");
  auto found = ml::find_ml_file(*folder, ml::ModelFileName);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, home.path("data/Quorvane/ml/deepfake_vit.onnx"));
  // 14 is the length of "the classifier"; the size comes from the lookup, not from reading the
  // file.
  EXPECT_EQ(found->entry.size, 14u);
  // Opening takes the found entry itself and must report the same path.
  auto opened = ml::open_ml_file(*found);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->path, found->path);
}

}  // namespace
