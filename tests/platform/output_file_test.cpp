/*
 * Tests platform::OutputFile, with create, create_in, write, sync and close, along with
 * delete_file, rename_in and delete_in. Every failure comes back as the system's description
 * followed by "(os error N)". create_in, rename_in and delete_in act inside the folder held by a
 * descriptor, not at a path.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/unique_fd.h"
#include "support/scratch_home.h"

namespace {

TEST(OutputFile, CreatesOrTruncatesAndWritesEveryPiece) {
  ScratchHome home;
  // The old content is longer than the new one, so a leftover tail would show that the file was
  // not truncated.
  home.write("out.bin", "an older and longer content");
  auto file = platform::OutputFile::create(home.path("out.bin"));
  ASSERT_TRUE(file.has_value()) << file.error();
  ASSERT_TRUE(file->write("first "));
  // A 10000-byte piece checks that write writes all of it.
  ASSERT_TRUE(file->write(std::string(10000, 'z')));
  ASSERT_TRUE(file->sync());
  ASSERT_TRUE(file->close());
  EXPECT_EQ(home.read("out.bin"), "first " + std::string(10000, 'z'));
  // After close, each call fails with the text for EBADF, and so does a second close.
  EXPECT_EQ(file->write("after close"), Failure("Bad file descriptor (os error 9)"));
  EXPECT_EQ(file->sync(), Failure("Bad file descriptor (os error 9)"));
  EXPECT_EQ(file->close(), Failure("Bad file descriptor (os error 9)"));
}

TEST(OutputFile, ReportsTheSystemsDescription) {
  ScratchHome home;
  EXPECT_EQ(platform::OutputFile::create(home.path("missing/out.bin")).error(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(platform::delete_file(home.path("missing.bin")),
            Failure("No such file or directory (os error 2)"));
  EXPECT_EQ(platform::rename_in(AT_FDCWD, home.path("missing.bin"), home.path("other.bin")),
            Failure("No such file or directory (os error 2)"));
}

// In the folder held open, whatever its path names by then.
TEST(OutputFile, CreatesRenamesAndDeletesInTheFolderHeldOpen) {
  ScratchHome home;
  home.write("held/target.bin", "old");
  // An O_PATH descriptor of the folder is enough for the calls below.
  platform::UniqueFd folder(::open(home.path("held").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder.is_open());
  // Moving the folder and then recreating "held" at the old path lets the test tell whether
  // operations follow the descriptor or the path.
  std::filesystem::rename(home.path("held"), home.path("moved"));
  home.write("held/target.bin", "at the path now");

  auto file = platform::OutputFile::create_in(folder.get(), "new.part");
  ASSERT_TRUE(file.has_value()) << file.error();
  ASSERT_TRUE(file->write("new"));
  ASSERT_TRUE(file->close());
  // Renaming within the same folder replaces the existing target.bin.
  ASSERT_TRUE(platform::rename_in(folder.get(), "new.part", "target.bin"));
  EXPECT_EQ(home.read("moved/target.bin"), "new");
  EXPECT_FALSE(std::filesystem::exists(home.path("moved/new.part")));
  ASSERT_TRUE(platform::delete_in(folder.get(), "target.bin"));
  EXPECT_FALSE(std::filesystem::exists(home.path("moved/target.bin")));
  // The new folder at the old path must be untouched.
  EXPECT_EQ(home.read("held/target.bin"), "at the path now");
}

// A link at the name is not written through, and a FIFO without a reader does not hold the
// caller: each fails with the system's description and leaves what stood there.
TEST(OutputFile, CreatesNeitherThroughALinkNorByWaitingForAReader) {
  ScratchHome home;
  home.write("elsewhere.txt", "kept");
  std::filesystem::create_symlink(home.path("elsewhere.txt"), home.path("link.part"));
  ASSERT_EQ(::mkfifo(home.path("fifo.part").c_str(), 0600), 0);
  // The link must not be written through: creation fails with the ELOOP text, and elsewhere.txt
  // keeps its content.
  EXPECT_EQ(platform::OutputFile::create(home.path("link.part")).error(),
            "Too many levels of symbolic links (os error 40)");
  // ENXIO is what open returns for a non-blocking write-only open of a FIFO that has no reader, so
  // the call fails at once instead of waiting.
  EXPECT_EQ(platform::OutputFile::create(home.path("fifo.part")).error(),
            "No such device or address (os error 6)");
  EXPECT_EQ(home.read("elsewhere.txt"), "kept");
  EXPECT_TRUE(std::filesystem::is_symlink(home.path("link.part")));
  EXPECT_TRUE(std::filesystem::is_fifo(home.path("fifo.part")));
}

}  // namespace
