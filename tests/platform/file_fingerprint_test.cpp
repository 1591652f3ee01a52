/*
 * Tests platform::file_fingerprint, which returns either a fingerprint of a file's device, inode,
 * size, modification time and status-change time, or an error text. The first test checks each
 * field against ::stat of the same file and checks that a link to the file gives the same result.
 * The second test checks that rewriting the file in place, or renaming a new file over it, changes
 * the fingerprint. The third test checks that a missing path and a path with an embedded NUL both
 * fail with the text for "No such file or directory".
 */
#include "platform/file_fingerprint.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "support/temp_folder.h"

namespace {

using platform::file_fingerprint;

TEST(FileFingerprint, DescribesTheFileALinkLeadsTo) {
  TempFolder folder;
  std::string file = folder.write("file.txt", "contents");
  // The link sits beside the file and is used below to check that the fingerprint follows links to
  // their target instead of describing the link itself.
  std::filesystem::create_symlink(file, folder / "link");
  auto fingerprint = file_fingerprint(file);
  ASSERT_TRUE(fingerprint) << fingerprint.error();
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(fingerprint->device, static_cast<std::uint64_t>(info.st_dev));
  EXPECT_EQ(fingerprint->inode, static_cast<std::uint64_t>(info.st_ino));
  // "contents" is 8 bytes long.
  EXPECT_EQ(fingerprint->size, 8u);
  // Adding the seconds and nanoseconds gives a std::chrono::nanoseconds duration, so the checks
  // below require the fingerprint to keep stat's full nanosecond resolution and not just whole
  // seconds.
  auto nanoseconds = [](const timespec& stamp) {
    return std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec);
  };
  EXPECT_EQ(fingerprint->modified.time_since_epoch(), nanoseconds(info.st_mtim));
  EXPECT_EQ(fingerprint->status_changed.time_since_epoch(), nanoseconds(info.st_ctim));
  EXPECT_EQ(file_fingerprint(folder / "link"), fingerprint);
  // A second call on an unchanged file must compare equal, so taking a fingerprint cannot itself
  // alter any field that is compared.
  EXPECT_EQ(file_fingerprint(file), fingerprint);  // a look changes nothing
}

// Each change the fingerprint is there to notice makes it differ.
TEST(FileFingerprint, DiffersOnceTheFileIsRewrittenOrReplaced) {
  // `change` is only a label for failure messages; `make` applies the change to a fresh folder
  // that holds the original file.
  struct Case {
    const char* change;
    std::function<void(const TempFolder&)> make;
  };
  const Case cases[] = {
      {"rewritten", [](const TempFolder& f) { f.write("file.txt", "other contents"); }},
      {"replaced",
       [](const TempFolder& f) {
         // The same 8 bytes are written, so the size stays the same and the new inode at the name
         // must be what makes the fingerprint differ.
         f.write("new.txt", "contents");
         std::filesystem::rename(f / "new.txt", f / "file.txt");
       }},
  };
  for (const auto& [change, make] : cases) {
    // Each case gets its own folder, so one change cannot affect the next case.
    TempFolder folder;
    std::string file = folder.write("file.txt", "contents");
    auto before = file_fingerprint(file);
    ASSERT_TRUE(before) << before.error();
    make(folder);
    EXPECT_NE(file_fingerprint(file), before) << change;
  }
}

TEST(FileFingerprint, FailsForAPathThatNamesNoFile) {
  TempFolder folder;
  std::string file = folder.write("file.txt", "contents");
  // std::string("\0junk", 5) appends a NUL and four letters. The test expects the whole path to be
  // rejected, not cut off at the NUL so that it names the real file.
  for (const std::string& path : {folder / "missing", file + std::string("\0junk", 5)}) {
    auto fingerprint = file_fingerprint(path);
    ASSERT_FALSE(fingerprint) << path;
    EXPECT_EQ(fingerprint.error(), "No such file or directory (os error 2)");
  }
}

}  // namespace
