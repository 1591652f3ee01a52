#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_folder.h"
#include "support/user_account.h"

namespace {

// A path leads nowhere when some step of it is missing or is no folder, links followed; one
// that leads to anything, or that cannot be looked up, does not.
TEST(LeadsNowhere, TellsAPathThatNamesNothingFromOneThatNamesSomething) {
  namespace fs = std::filesystem;
  TempFolder root;
  const std::string file = root.write("folder/file.txt", "x");
  fs::create_symlink(file, root / "link");
  fs::create_symlink(root / "missing", root / "dangling");
  ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    bool leads_nowhere;
  };
  const Case cases[] = {
      {file, false},
      {root / "folder", false},
      {root / "link", false},
      {root / "fifo", false},
      {root / "folder/missing.txt", true},
      {root / "missing/file.txt", true},
      {file + "/below", true},  // a file where a folder should be
      {root / "dangling", true},
      {file + std::string("\0.txt", 5), true},
  };
  for (const auto& [path, leads_nowhere] : cases) {
    EXPECT_EQ(platform::leads_nowhere(path), leads_nowhere) << path;
  }
}

TEST(LeadsNowhere, IsNotTheAnswerForAPathThatCannotBeLookedUp) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another account takes root";
  TempFolder root;  // open to its owner alone
  const std::string file = root.write("file.txt", "x");
  EXPECT_EQ(
      answer_as_account(
          OtherAccount, [] { return true; },
          [&] { return std::string(platform::leads_nowhere(file) ? "nowhere" : "not told"); }),
      "not told");
}

}  // namespace
