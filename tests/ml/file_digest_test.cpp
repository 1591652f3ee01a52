/*
 * Tests sha256_file_hex, which hashes a file already opened read-only in chunks of
 * DigestChunkBytes. Each result is compared with sha256_hex over the same bytes in memory, across
 * sizes around the chunk boundaries. The tests also use fixed digests for empty and short
 * contents, a file renamed over the opened file's name, and files whose reads fail.
 */
#include "ml/file_digest.h"

#include <gtest/gtest.h>

#include "platform/read_only_file.h"
#include "platform/sha256.h"
#include "support/scratch_home.h"

namespace {

// The digest of the file at the path, opened as the classifier is.
Result<std::string> digest_of(const std::string& path) {
  auto file = platform::ReadOnlyFile::open(path);
  if (!file) return Failure(file.error());
  return ml::sha256_file_hex(*file);
}

TEST(FileDigest, MatchesTheDigestOfTheWholeContentAroundTheChunkSize) {
  ScratchHome home;
  // Covers empty input, a lone byte, one byte under a chunk, an exact chunk, one byte over, an
  // exact multiple and a multiple plus seven, where an off-by-one in the chunk loop would change
  // the digest.
  const std::size_t sizes[] = {0,
                               1,
                               ml::DigestChunkBytes - 1,
                               ml::DigestChunkBytes,
                               ml::DigestChunkBytes + 1,
                               2 * ml::DigestChunkBytes,
                               3 * ml::DigestChunkBytes + 7};
  for (std::size_t size : sizes) {
    std::string contents(size, '\0');
    // The bytes vary with position, so a chunk that is read twice or skipped changes the digest.
    for (std::size_t i = 0; i < size; ++i) contents[i] = static_cast<char>((i * 131 + 7) % 251);
    home.write("file.bin", contents);
    auto digest = digest_of(home.path("file.bin"));
    ASSERT_TRUE(digest) << size << ": " << digest.error();
    EXPECT_EQ(*digest, platform::sha256_hex(contents)) << size;
  }
}

TEST(FileDigest, GivesTheKnownDigestsOfEmptyAndShortFiles) {
  ScratchHome home;
  struct Case {
    std::string contents;
    std::string digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  };
  for (const Case& c : cases) {
    home.write("file.bin", c.contents);
    EXPECT_EQ(digest_of(home.path("file.bin")), c.digest);
  }
}

TEST(FileDigest, HashesTheOpenFileNotWhatItsNameLeadsToLater) {
  ScratchHome home;
  home.write("file.bin", "the file opened");
  auto file = platform::ReadOnlyFile::open(home.path("file.bin"));
  ASSERT_TRUE(file) << file.error();
  home.write("other.bin", "another file");
  // The rename replaces the name's entry after the open; the opened file still holds the first
  // content, and that is what gets hashed.
  std::filesystem::rename(home.path("other.bin"), home.path("file.bin"));
  EXPECT_EQ(ml::sha256_file_hex(*file), platform::sha256_hex("the file opened"));
}

TEST(FileDigest, ReportsReadFailuresWithTheSystemText) {
  ScratchHome home;
  std::filesystem::create_directories(home.path("a-folder"));
  struct Case {
    std::string path;
    std::string error;
  };
  // A directory opens but reading it fails with EISDIR, and the message keeps the system
  // description and number after "Read failed: ".
  const Case cases[] = {
      {home.path("a-folder"), "Read failed: Is a directory (os error 21)"},
      // A regular file whose first read fails.
      {"/proc/self/mem", "Read failed: Input/output error (os error 5)"},
  };
  for (const Case& c : cases) {
    auto digest = digest_of(c.path);
    ASSERT_FALSE(digest) << c.path;
    EXPECT_EQ(digest.error(), c.error);
  }
}

}  // namespace
