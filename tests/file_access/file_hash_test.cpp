#include "file_access/file_hash.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "file_access/file_head.h"
#include "platform/sha256.h"
#include "platform/worker_crew.h"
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

constexpr std::size_t Piece = file_access::HashedHead::PieceBytes;

// Marks written into a file's contents, each as its raw bytes ("MARKS", a control byte and its
// number) and as the text view shows them ("marks", a blank, the number): bit i of a search's
// marks tells that mark i is in the stretch searched. One straddles each boundary between two
// pieces of the largest head, one ends the head and one lies past it.
class Marks {
 public:
  explicit Marks(std::size_t size) {
    auto place = [&](std::size_t end) {
      if (end <= size && end >= 8 && (at_.empty() || at_.back() != end - 8)) at_.push_back(end - 8);
    };
    for (std::size_t boundary = Piece; boundary < file_access::MaxHeadBytes; boundary += Piece)
      place(boundary + 3);
    place(std::min(size, file_access::MaxHeadBytes));
    place(size);
  }

  static std::string raw(std::size_t mark) { return "MARKS\x01" + number(mark); }
  static std::string text(std::size_t mark) { return "marks " + number(mark); }
  std::size_t count() const { return at_.size(); }

  void write_into(std::string& contents) const {
    for (std::size_t mark = 0; mark < at_.size(); ++mark) contents.replace(at_[mark], 8, raw(mark));
  }

  // The marks found in a stretch of text.
  std::uint64_t search(std::string_view text) const {
    std::uint64_t marks = 0;
    for (std::size_t mark = 0; mark < at_.size(); ++mark) {
      if (text.find(Marks::text(mark)) != std::string_view::npos) marks |= 1ull << mark;
    }
    return marks;
  }

  // The marks that lie wholly within the first `size` bytes.
  std::uint64_t within(std::size_t size) const {
    std::uint64_t marks = 0;
    for (std::size_t mark = 0; mark < at_.size(); ++mark) {
      if (at_[mark] + 8 <= size) marks |= 1ull << mark;
    }
    return marks;
  }

  file_access::HeadPlan plan(bool count_bytes) const {
    return {count_bytes, [this](std::string_view text) { return search(text); }, 7};
  }

 private:
  static std::string number(std::size_t mark) {
    return std::string{static_cast<char>('0' + mark / 10), static_cast<char>('0' + mark % 10)};
  }
  std::vector<std::size_t> at_;
};

// Contents with bytes of every kind, so that the text view differs from the head, and the marks.
std::string marked_contents(std::size_t size, const Marks& marks) {
  std::string contents = pattern(size);
  for (std::size_t i = 0; i < size; i += 7) contents[i] = static_cast<char>(i * 13);
  marks.write_into(contents);
  return contents;
}

// The process's crew, or one with no thread to give, where the caller does every piece itself.
platform::WorkerCrew& crew_for(bool helped) {
  static platform::WorkerCrew none(0);
  return helped ? platform::WorkerCrew::shared() : none;
}

// What a head read from the first bytes of `read` gives.
void expect_head_of(file_access::HashedHead& head, const std::string& read, const Marks& marks,
                    const std::string& where) {
  const std::string expected_head = read.substr(0, file_access::MaxHeadBytes);
  EXPECT_EQ(head.bytes(), expected_head) << where;
  EXPECT_EQ(head.search_marks(), marks.within(expected_head.size())) << where;
  EXPECT_EQ(head.byte_counts(), counts_of(expected_head)) << where;
  EXPECT_EQ(head.hex(), platform::sha256_hex(read)) << where;
}

// One thread reads these in turn into the storage the previous head leaves behind, larger and
// smaller, with the crew's help and without, on the SHA instructions and without, the counts
// made on the way or asked for later: each answer is that of a fresh read.
TEST(HashedHead, GivesEachFileItsOwnHeadCountsMarksAndHashWhateverCameBefore) {
  TempFolder folder;
  constexpr std::size_t Shared = file_access::HashedHead::ShareAbove;
  int file = 0;
  for (bool helped : {true, false}) {
    for (bool sha_instructions : {true, false}) {
      for (std::size_t size :
           {file_access::MaxHeadBytes + 70'001, std::size_t{3}, Shared + 1, std::size_t{0}, Shared,
            std::size_t{300'007}, file_access::MaxHeadBytes, Shared + 262'145}) {
        const Marks marks(size);
        const std::string contents = marked_contents(size, marks);
        const std::string path = folder.write("f" + std::to_string(size), contents);
        const bool counts_planned = ++file % 2 == 0;
        const std::string expected_head = contents.substr(0, file_access::MaxHeadBytes);
        int plans = 0;
        file_access::HashedHead head(
            unread_head(path),
            [&](std::string_view first_piece) {
              ++plans;
              EXPECT_TRUE(first_piece == expected_head.substr(0, Piece)) << size;
              return marks.plan(counts_planned);
            },
            sha_instructions, crew_for(helped));
        ASSERT_FALSE(head.read_error()) << *head.read_error();
        const std::string where = std::to_string(size) + (sha_instructions ? " sha" : " portable") +
                                  (helped ? " helped" : " alone");
        EXPECT_EQ(plans, 1) << where;
        expect_head_of(head, contents, marks, where);
      }
    }
  }
}

// The size checked before the read bounds the head, and a file that shrank since ends it
// where the file now ends, in the first piece, at a boundary between two or within a later one.
TEST(HashedHead, ReadsAsFarAsTheFileGoesAndNoFurtherThanTheCheckedSize) {
  TempFolder folder;
  const std::size_t size = file_access::MaxHeadBytes + 100'000;
  const Marks marks(size);
  const std::string contents = marked_contents(size, marks);
  for (bool helped : {true, false}) {
    for (std::size_t now : {std::size_t{5000}, 3 * Piece, 20 * Piece + 77, 4 * Piece - 1, size}) {
      for (std::size_t checked : {size, 9 * Piece + 5}) {
        const std::string path = folder.write("changed.bin", contents);
        auto file = platform::ResolvedPath::resolve(path);
        ASSERT_TRUE(file);
        auto info = file->info();
        ASSERT_TRUE(info);
        info->size = checked;  // as checked before the file was written further
        resize(path, static_cast<off_t>(now));
        auto opened = file_access::open_file_head(*file, *info);
        ASSERT_TRUE(opened) << opened.error();
        file_access::HashedHead head(
            std::move(*opened), [&](std::string_view) { return marks.plan(true); },
            platform::Sha256Blocks::supported(), crew_for(helped));
        const std::string where = "now " + std::to_string(now) + ", checked " +
                                  std::to_string(checked) + (helped ? " helped" : " alone");
        ASSERT_FALSE(head.read_error()) << where;
        expect_head_of(head, contents.substr(0, std::min(now, checked)), marks, where);
      }
    }
  }
}

// What a search throws on a helper's thread is thrown again to the caller, once no helper
// writes into the head any more; the thread's next head reads as any other.
TEST(HashedHead, ThrowsAgainWhatTheSearchThrewAndReadsTheNextHeadWhole) {
  TempFolder folder;
  const Marks marks(file_access::MaxHeadBytes);
  const std::string contents = marked_contents(file_access::MaxHeadBytes, marks);
  const std::string path = folder.write("searched.bin", contents);
  for (bool helped : {true, false}) {
    platform::WorkerCrew& crew = crew_for(helped);
    auto throwing_at_the_last_mark = [&](std::string_view) {
      file_access::HeadPlan plan = marks.plan(false);
      plan.search = [&](std::string_view text) -> std::uint64_t {
        if (text.find(Marks::text(marks.count() - 1)) != std::string_view::npos) {
          throw std::runtime_error("searched");
        }
        return marks.search(text);
      };
      return plan;
    };
    EXPECT_THROW(file_access::HashedHead(unread_head(path), throwing_at_the_last_mark,
                                         platform::Sha256Blocks::supported(), crew),
                 std::runtime_error);
    file_access::HashedHead head(
        unread_head(path), [&](std::string_view) { return marks.plan(true); },
        platform::Sha256Blocks::supported(), crew);
    expect_head_of(head, contents, marks, helped ? "helped" : "alone");
  }
}

}  // namespace
