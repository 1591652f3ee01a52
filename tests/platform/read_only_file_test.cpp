/*
 * Tests ReadOnlyFile: opening it, the kind and size it reports, reading in pieces until a zero
 * count, and the error text when an open fails. Also tests canonical_path's resolution of links
 * and dots, and its failure on a missing target.
 */
#include "platform/read_only_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/canonical_path.h"
#include "support/scan_test_support.h"

namespace {

using platform::FileKind;
using platform::ReadOnlyFile;

TEST(ReadOnlyFile, ReadsInPiecesUntilTheEnd) {
  TempFolder folder;
  std::string path = folder.write("data", "0123456789");
  auto file = ReadOnlyFile::open(path);
  ASSERT_TRUE(file.has_value()) << file.error();
  EXPECT_EQ(file->info()->kind, FileKind::Regular);
  EXPECT_EQ(file->info()->size, 10u);
  char buffer[4];
  std::string read;
  for (;;) {
    // The 4-byte buffer forces reads of 4, 4 and 2 bytes, then the zero count that ends the loop.
    auto count = file->read(buffer);
    ASSERT_TRUE(count.has_value()) << count.error();
    if (*count == 0) break;
    read.append(buffer, *count);
  }
  EXPECT_EQ(read, "0123456789");
}

// A plain read-only open of a FIFO blocks until a writer appears, so this test returns only if
// open avoids that wait.
TEST(ReadOnlyFile, OpensAFifoWithoutBlockingAndTellsItsKind) {
  TempFolder folder;
  std::string fifo = folder / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto file = ReadOnlyFile::open(fifo);
  ASSERT_TRUE(file.has_value()) << file.error();
  EXPECT_EQ(file->info()->kind, FileKind::Other);
}

TEST(ReadOnlyFile, ReportsTheSystemErrorOfAFailedOpen) {
  TempFolder folder;
  auto missing = ReadOnlyFile::open(folder / "missing");
  ASSERT_FALSE(missing.has_value());
  // The error text is the system message followed by the errno in parentheses; 2 is ENOENT here.
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

TEST(CanonicalPath, ResolvesLinksAndDotsAndNeedsAnExistingTarget) {
  TempFolder folder;
  std::string file = folder.write("a/b.txt", "x");
  std::filesystem::create_symlink(folder / "a", folder / "link");
  // The link is resolved before "..", so ".." leaves the folder holding "a", and "a/./b.txt" then
  // leads to the file.
  EXPECT_EQ(platform::canonical_path(folder / "link/../a/./b.txt"), file);
  EXPECT_EQ(platform::canonical_path(folder / "link/b.txt"), file);
  auto missing = platform::canonical_path(folder / "a/none.txt");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

}  // namespace
