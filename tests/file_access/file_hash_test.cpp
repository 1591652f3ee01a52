#include "file_access/file_hash.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "file_access/file_head.h"
#include "file_access/printable_text.h"
#include "platform/sha256.h"
#include "support/temp_folder.h"

namespace {

using file_access::OpenFileHead;

std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) >> 3);
  return bytes;
}

// The head of `path`, read the way the file analysis reads it.
OpenFileHead open_head(const std::string& path) {
  auto file = platform::ResolvedPath::resolve(path);
  EXPECT_TRUE(file) << file.error();
  auto info = file->info();
  EXPECT_TRUE(info) << info.error();
  auto head = file_access::read_file_head(*file, *info);
  EXPECT_TRUE(head) << head.error();
  return std::move(*head);
}

// `path` opened for its head, the head not yet read.
OpenFileHead unread_head(const std::string& path) {
  auto file = platform::ResolvedPath::resolve(path);
  EXPECT_TRUE(file) << file.error();
  auto info = file->info();
  EXPECT_TRUE(info) << info.error();
  auto opened = file_access::open_file_head(*file, *info);
  EXPECT_TRUE(opened) << opened.error();
  return std::move(*opened);
}

// The hash of the whole file for a caller that never gives up on it.
std::optional<std::string> hash_of(OpenFileHead& head) {
  static const std::atomic<bool> never{false};
  return file_access::whole_file_sha256(head, never);
}

void resize(const std::string& path, off_t size) {
  int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

TEST(WholeFileHash, StartsFromTheHeadAndStreamsTheRest) {
  TempFolder folder;
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65536},
                           file_access::MaxHeadBytes, file_access::MaxHeadBytes + 65537}) {
    std::string contents = pattern(size);
    OpenFileHead head = open_head(folder.write("f", contents));
    EXPECT_EQ(head.bytes.size(), std::min(size, file_access::MaxHeadBytes));
    EXPECT_EQ(hash_of(head), platform::sha256_hex(contents)) << size;
  }
}

TEST(WholeFileHash, HashesTheFileThatWasCheckedWhenThePathNowLeadsToDevZero) {
  TempFolder folder;
  std::string contents = pattern(file_access::MaxHeadBytes + 1000);
  std::string path = folder.write("swapped.bin", contents);
  auto file = platform::ResolvedPath::resolve(path);
  ASSERT_TRUE(file);
  auto info = file->info();
  ASSERT_TRUE(info);
  std::filesystem::create_symlink("/dev/zero", folder / "link");
  std::filesystem::rename(folder / "link", path);
  auto head = file_access::read_file_head(*file, *info);
  ASSERT_TRUE(head) << head.error();
  EXPECT_EQ(hash_of(*head), platform::sha256_hex(contents));
}

TEST(WholeFileHash, ReadsNoFurtherThanTheCheckedSize) {
  TempFolder folder;
  struct Case {
    std::size_t size;
    off_t grown_to;
  };
  // The second file grows to a terabyte of holes while it is hashed.
  for (auto [size, grown_to] : {Case{70'000, 1'070'000}, Case{6'000'000, off_t{1} << 40}}) {
    std::string contents = pattern(size);
    std::string path = folder.write("growing.bin", contents);
    OpenFileHead head = open_head(path);
    resize(path, grown_to);
    EXPECT_EQ(hash_of(head), platform::sha256_hex(contents)) << size;
  }
}

TEST(WholeFileHash, ReadsTheHeadOnlyUpToTheCheckedSizeOfAFileGrowingBeforeTheRead) {
  TempFolder folder;
  for (std::size_t size :
       {std::size_t{0}, std::size_t{16}, std::size_t{20}, std::size_t{29}, std::size_t{4096}}) {
    std::string contents = pattern(size);
    std::string path = folder.write("growing.bin", contents);
    auto file = platform::ResolvedPath::resolve(path);
    ASSERT_TRUE(file);
    auto info = file->info();
    ASSERT_TRUE(info);
    resize(path, static_cast<off_t>(size) + 100);
    auto head = file_access::read_file_head(*file, *info);
    ASSERT_TRUE(head) << head.error();
    EXPECT_EQ(head->bytes, contents) << size;
    EXPECT_EQ(hash_of(*head), platform::sha256_hex(contents)) << size;
  }
}

TEST(WholeFileHash, EndsAtTheEndOfAFileThatShrank) {
  TempFolder folder;
  std::string contents = pattern(file_access::MaxHeadBytes + 200'000);
  std::string path = folder.write("shrinking.bin", contents);
  OpenFileHead head = open_head(path);
  resize(path, file_access::MaxHeadBytes + 100);
  EXPECT_EQ(hash_of(head),
            platform::sha256_hex(contents.substr(0, file_access::MaxHeadBytes + 100)));
}

// A caller that has given up gets no hash, whether any of the file is left to read or not.
TEST(WholeFileHash, GivesNoHashToACallerThatGaveUp) {
  TempFolder folder;
  const std::atomic<bool> given_up{true};
  for (std::size_t size : {std::size_t{10}, file_access::MaxHeadBytes + 65537}) {
    OpenFileHead head = open_head(folder.write("f", pattern(size)));
    EXPECT_EQ(file_access::whole_file_sha256(head, given_up), std::nullopt) << size;
  }
}

file_access::ByteCounts counts_of(std::string_view bytes) {
  file_access::ByteCounts counts{};
  for (char byte : bytes) ++counts[static_cast<unsigned char>(byte)];
  return counts;
}

// One thread reads these in turn into the storage the previous head leaves behind, larger and
// smaller, with the hash beside the read and without, on the SHA instructions and without, the
// counts made with the hash or asked for later: each answer is that of a fresh read.
TEST(HashedHead, GivesEachFileItsOwnHeadTextCountsAndHashWhateverCameBefore) {
  TempFolder folder;
  constexpr std::size_t Alongside = file_access::HashedHead::HashAlongsideAbove;
  int file = 0;
  for (bool sha_instructions : {true, false}) {
    for (std::size_t size :
         {file_access::MaxHeadBytes + 70'001, std::size_t{3}, Alongside + 1, std::size_t{0},
          Alongside, std::size_t{300'007}, file_access::MaxHeadBytes, Alongside + 262'145}) {
      std::string contents = pattern(size);
      // Bytes of every kind, so that the text view differs from the head.
      for (std::size_t i = 0; i < size; i += 7) contents[i] = static_cast<char>(i * 13);
      std::string path = folder.write("f" + std::to_string(size), contents);
      const bool counts_wanted = ++file % 2 == 0;
      const std::string expected_head = contents.substr(0, file_access::MaxHeadBytes);
      file_access::HashedHead head(
          unread_head(path),
          [&](std::string_view bytes) {
            EXPECT_TRUE(bytes == expected_head) << size;
            return counts_wanted;
          },
          sha_instructions);
      ASSERT_FALSE(head.read_error()) << *head.read_error();
      const std::string where = std::to_string(size) + (sha_instructions ? " sha" : " portable");
      EXPECT_EQ(head.bytes(), expected_head) << where;
      EXPECT_EQ(head.text_view(), file_access::printable_text(expected_head)) << where;
      EXPECT_EQ(head.byte_counts(), counts_of(expected_head)) << where;
      EXPECT_EQ(head.hex(), platform::sha256_hex(contents)) << where;
    }
  }
}

// The caller asks for the hash at once, while the hash thread may not yet run, and later, when
// the thread is busy with the head or with the rest of the file, or done.
TEST(HashedHead, GivesTheFileHashHoweverTheCallerAndTheHashThreadShareTheWork) {
  TempFolder folder;
  for (std::size_t size : {file_access::HashedHead::HashAlongsideAbove + 1,
                           file_access::MaxHeadBytes, file_access::MaxHeadBytes + 3'000'007}) {
    const std::string contents = pattern(size);
    const std::string expected = platform::sha256_hex(contents);
    const std::string path = folder.write("shared.bin", contents);
    for (int microseconds : {0, 0, 300, 1000, 3000, 20000}) {
      file_access::HashedHead head(unread_head(path), [](std::string_view) { return false; });
      std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
      EXPECT_EQ(head.hex(), expected) << size << " after " << microseconds << " us";
    }
  }
}

}  // namespace
