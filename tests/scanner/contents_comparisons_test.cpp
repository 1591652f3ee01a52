#include "scanner/contents_comparisons.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "file_access/file_head.h"
#include "platform/sha256.h"
#include "scanner/file_analysis.h"
#include "support/process_usage.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using scanner::ContentsComparison;
using scanner::ContentsComparisons;
using scanner::EndedComparison;

// Each comparison hashes all of it.
constexpr std::uintmax_t LargeFileBytes = 450 * 1048576;

// Takes what the comparisons hand back until one for `last` comes; nothing when it does not
// within 20 seconds.
std::optional<std::vector<EndedComparison>> findings_up_to(ContentsComparisons& comparisons,
                                                           const std::string& last) {
  std::vector<EndedComparison> findings;
  const auto deadline = Clock::now() + 20s;
  for (;;) {
    for (auto& taken : comparisons.take_findings()) findings.push_back(std::move(taken));
    if (std::ranges::any_of(findings, [&](auto& f) { return f.comparison.path == last; })) {
      return findings;
    }
    if (Clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(5ms);
  }
}

// What becomes of a scanned file before its comparison runs.
enum class Then {
  Nothing,
  Rewritten,
  Removed,
  FolderMovedAway,
  FolderRemoved,
  FolderReplacedByAFile,
  ReplacedByAFifo,
};

// A file whose contents still give its scan's hash is not handed back; one whose contents do
// not, or that can no longer be read, is handed back as differing, with what it was asked for
// with; one whose path leads nowhere any more, however it went, as gone. The whole file counts,
// not its head alone.
TEST(ContentsComparisons, HandsBackTheFilesThatDifferFromTheirScansOrAreGone) {
  namespace fs = std::filesystem;
  using Finding = scanner::ComparisonFinding;
  TempFolder root;
  const std::string long_contents(file_access::MaxHeadBytes + 1000, 'a');
  std::string changed_tail = long_contents;
  changed_tail.back() = 'b';
  struct Case {
    std::string name;
    std::string contents;
    Then then;
    std::optional<Finding> finding;
  };
  const Case cases[] = {
      {"same.txt", "contents", Then::Nothing, std::nullopt},
      {"same_long.bin", long_contents, Then::Nothing, std::nullopt},
      {"other.txt", "contents", Then::Rewritten, Finding::Differ},
      {"other_tail.bin", long_contents, Then::Rewritten, Finding::Differ},
      {"fifo", "contents", Then::ReplacedByAFifo, Finding::Differ},
      {"removed.txt", "contents", Then::Removed, Finding::Gone},
      {"moved_away.bin", long_contents, Then::FolderMovedAway, Finding::Gone},
      {"folder_removed.txt", "contents", Then::FolderRemoved, Finding::Gone},
      {"under_a_file.txt", "contents", Then::FolderReplacedByAFile, Finding::Gone},
  };
  ContentsComparisons comparisons;
  std::vector<EndedComparison> expected;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& [name, contents, then, finding] = cases[i];
    const std::string folder = "case" + std::to_string(i);
    const std::string path = root.write(folder + "/" + name, contents);
    switch (then) {
      case Then::Nothing:
        break;
      case Then::Rewritten:
        root.write(folder + "/" + name, name == "other.txt" ? "hello" : changed_tail);
        break;
      case Then::Removed:
        fs::remove(path);
        break;
      case Then::FolderMovedAway:
        fs::rename(root / folder, root / (folder + "-aside"));
        break;
      case Then::FolderRemoved:
        fs::remove_all(root / folder);
        break;
      case Then::FolderReplacedByAFile:
        fs::remove_all(root / folder);
        root.write(folder, "a file where the folder was");
        break;
      case Then::ReplacedByAFifo:
        fs::remove(path);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
    }
    const ContentsComparison asked{path, platform::sha256_hex(contents), Clock::now()};
    comparisons.ask(asked);
    if (finding) expected.push_back({asked, *finding});
  }
  // They run in the order asked: once the last asked for comes back, all have ended.
  const std::string last = root / "last.txt";
  comparisons.ask({last, platform::sha256_hex("never written"), Clock::now()});
  auto findings = findings_up_to(comparisons, last);
  ASSERT_TRUE(findings);
  findings->pop_back();
  ASSERT_EQ(findings->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& [comparison, finding] = (*findings)[i];
    const std::string& path = expected[i].comparison.path;
    EXPECT_EQ(comparison.path, path);
    EXPECT_EQ(finding, expected[i].finding) << path;
    EXPECT_EQ(comparison.scanned_hash, expected[i].comparison.scanned_hash) << path;
    EXPECT_EQ(comparison.closed_at, expected[i].comparison.closed_at) << path;
  }
}

// Asked for again and again at once, a file is compared once, or twice when the first
// comparison was already under way, and what is handed back is the latest ask.
TEST(ContentsComparisons, MergesTheComparisonsOfAFileAskedForWhileOneWaitsOrRuns) {
  constexpr int Asks = 60;
  TempFolder root;
  std::string large = root.write_sparse("large.img", LargeFileBytes);
  const std::string scanned_hash = *scanner::analyse_file(large).file_hash;
  ContentsComparisons comparisons;
  const std::uint64_t read_before = bytes_read_by_process();
  for (int ask = 1; ask < Asks; ++ask) comparisons.ask({large, scanned_hash, Clock::now()});
  // The last ask holds the file against other contents, so that it is handed back.
  const ContentsComparison last{large, platform::sha256_hex("other"), Clock::now()};
  comparisons.ask(last);
  auto findings = findings_up_to(comparisons, large);
  ASSERT_TRUE(findings);
  EXPECT_LE(bytes_read_by_process() - read_before, 2 * LargeFileBytes + 16 * 1048576);
  ASSERT_EQ(findings->size(), 1u);
  EXPECT_EQ(findings->front().finding, scanner::ComparisonFinding::Differ);
  EXPECT_EQ(findings->front().comparison.scanned_hash, last.scanned_hash);
  EXPECT_EQ(findings->front().comparison.closed_at, last.closed_at);
}

// Once the comparisons end, the one under way has been given up after a read or so of its
// file, and the one queued behind it was never started: not even one whole file was read.
TEST(ContentsComparisons, EndingGivesUpTheComparisonUnderWayAndThoseQueued) {
  TempFolder root;
  const std::uint64_t read_before = bytes_read_by_process();
  {
    ContentsComparisons comparisons;
    for (const char* name : {"first.img", "second.img"}) {
      comparisons.ask(
          {root.write_sparse(name, LargeFileBytes), platform::sha256_hex("x"), Clock::now()});
    }
    ASSERT_TRUE(wait_until_read(read_before, file_access::MaxHeadBytes + 1048576));
  }
  EXPECT_LT(bytes_read_by_process() - read_before, LargeFileBytes);
}

}  // namespace
