/*
 * Checks ResolvedPath against canonical_path. For links, relative links, doubled slashes, dots, a
 * FIFO, a deeply nested folder and system folders, resolve must give canonical_path's result, and
 * it must fail wherever canonical_path fails. The resolved object keeps hold of the file it found:
 * info and open_for_reading still reach that file after its name is made to point elsewhere. In a
 * sandbox without /proc, opening goes by the canonical path and refuses a file renamed over the
 * held one or a link put at its name.
 */
#include "platform/resolved_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/canonical_path.h"
#include "support/sandbox.h"
#include "support/temp_folder.h"

namespace {

TEST(ResolvedPath, GivesWhatRealpathGives) {
  TempFolder root;
  root.write("real/inner/file.txt", "x");
  root.make_folder("real/inner/folder");
  std::filesystem::create_directory_symlink(root / "real", root / "alias");
  std::filesystem::create_symlink(root / "alias/inner/file.txt", root / "file_link");
  // A relative link target is read from the link's own folder, "real", not from the root.
  std::filesystem::create_symlink("inner/../inner/file.txt", root / "real/relative_link");
  ASSERT_EQ(::mkfifo((root / "real/pipe").c_str(), 0600), 0);
  std::string deep = "real";
  // The folder is 61 components deep: "real" and sixty "d" components below it.
  for (int i = 0; i < 60; ++i) deep += "/d";
  root.make_folder(deep);
  const std::string paths[] = {
      root / "real/inner/file.txt",
      root / "alias/inner/file.txt",
      root / "file_link",
      root / "real/relative_link",
      root / "alias/inner/folder/",
      root / "alias//inner/./file.txt",
      root / "alias/inner/folder/../file.txt",
      root / "real/pipe",
      root / deep,
      "/",
      "/tmp",
  };
  for (const auto& path : paths) {
    auto resolved = platform::ResolvedPath::resolve(path);
    ASSERT_TRUE(resolved) << path << ": " << resolved.error();
    EXPECT_EQ(resolved->canonical(), platform::canonical_path(path).value()) << path;
  }
}

TEST(ResolvedPath, FailsLikeRealpath) {
  TempFolder root;
  std::string file = root.write("file.txt", "x");
  std::filesystem::create_symlink(root / "nowhere", root / "dangling");
  std::filesystem::create_symlink(root / "loop", root / "loop");
  // "loop" is a link to itself. A regular file followed by "/" cannot be resolved as a folder.
  for (const std::string& path : {root / "missing", root / "dangling", root / "loop", file + "/"}) {
    EXPECT_FALSE(platform::ResolvedPath::resolve(path)) << path;
    EXPECT_FALSE(platform::canonical_path(path)) << path;
  }
}

TEST(ResolvedPath, KeepsTheFileItResolvedWhateverThePathNamesLater) {
  TempFolder root;
  std::string path = root.write("kept.txt", "the first contents");
  auto resolved = platform::ResolvedPath::resolve(path);
  ASSERT_TRUE(resolved);
  // The name now leads to /dev/zero, yet the expected size of 18 is the length of "the first
  // contents", the file held since resolve.
  std::filesystem::remove(path);
  std::filesystem::create_symlink("/dev/zero", path);
  auto info = resolved->info();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->kind, platform::FileKind::Regular);
  EXPECT_EQ(info->size, 18u);
  auto file = resolved->open_for_reading();
  ASSERT_TRUE(file) << file.error();
  std::string buffer(64, '\0');
  auto count = file->read(buffer);
  ASSERT_TRUE(count);
  EXPECT_EQ(buffer.substr(0, *count), "the first contents");
}

// Without /proc the held file is opened by its canonical path, and only while that still leads
// to it: a file put in its place or a link at its name is never read instead.
TEST(ResolvedPath, WithoutProcOpensTheHeldFileByItsPathAndNoOtherFile) {
  // A mount namespace of the test's own requires root, so other users skip this test.
  if (::geteuid() != 0) GTEST_SKIP() << "a mount namespace of its own takes root";
  TempFolder root;
  enum class Then { Nothing, Replaced, Linked };
  struct Case {
    std::string what;
    Then then;
    std::string answer;
  };
  const Case cases[] = {
      {"the file as it was resolved", Then::Nothing, "read: the held contents"},
      {"another file renamed over it", Then::Replaced,
       "refused: The file was replaced while it was being opened"},
      {"a link put at its name", Then::Linked,
       "refused: Too many levels of symbolic links (os error 40)"},
  };
  // Each case gets its own file name, so a rename or link left by an earlier case does not touch
  // the file of a later one.
  int round = 0;
  for (const Case& c : cases) {
    const std::string path =
        root.write("held" + std::to_string(round++) + ".txt", "the held contents");
    // answer is empty when the sandbox could not be set up; the test is then skipped rather than
    // failed.
    auto answer = answer_without_proc([&] {
      auto resolved = platform::ResolvedPath::resolve(path);
      if (!resolved) return "unresolved: " + resolved.error();
      if (c.then == Then::Replaced) {
        // rename puts a different file at the same name in one step, after resolve has already
        // run.
        std::filesystem::rename(root.write("other.txt", "other contents"), path);
      } else if (c.then == Then::Linked) {
        std::filesystem::remove(path);
        std::filesystem::create_symlink(root.write("other.txt", "other contents"), path);
      }
      auto file = resolved->open_for_reading();
      // The replaced case is refused with the module's own text. The link case fails with ELOOP's
      // text. In neither case is the other file read.
      if (!file) return "refused: " + file.error();
      auto contents = file->read_rest(1024);
      return contents ? "read: " + *contents : "unread: " + contents.error();
    });
    if (!answer) GTEST_SKIP() << "the system refused the sandbox";
    EXPECT_EQ(*answer, c.answer) << c.what;
  }
}

}  // namespace
