#include "scanner/contents_comparisons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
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

// Each comparison hashes all of it.
constexpr std::uintmax_t LargeFileBytes = 450 * 1048576;

// Takes what the comparisons hand back until one for `last` comes; nothing when it does not
// within 20 seconds.
std::optional<std::vector<ContentsComparison>> differing_up_to(ContentsComparisons& comparisons,
                                                               const std::string& last) {
  std::vector<ContentsComparison> differing;
  const auto deadline = Clock::now() + 20s;
  for (;;) {
    for (auto& taken : comparisons.take_differing()) differing.push_back(std::move(taken));
    if (std::ranges::find(differing, last, &ContentsComparison::path) != differing.end()) {
      return differing;
    }
    if (Clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(5ms);
  }
}

// A file whose contents still give its scan's hash is not handed back; one whose contents do not,
// or that can no longer be read, is, with what it was asked for with. The whole file counts, not
// its head alone.
TEST(ContentsComparisons, HandsBackTheFilesWhoseContentsDifferFromTheirScans) {
  TempFolder root;
  const std::string long_contents(file_access::MaxHeadBytes + 1000, 'a');
  std::string changed_tail = long_contents;
  changed_tail.back() = 'b';
  struct Case {
    std::string name;
    std::optional<std::string> contents;  // nothing: no file
    std::string scanned;                  // the contents the scan saw
    bool differs;
  };
  const Case cases[] = {
      {"same.txt", "contents", "contents", false},
      {"other.txt", "contents", "hello", true},
      {"same_long.bin", long_contents, long_contents, false},
      {"other_tail.bin", changed_tail, long_contents, true},
      {"gone.txt", std::nullopt, "contents", true},
  };
  ContentsComparisons comparisons;
  std::vector<ContentsComparison> asked;
  for (const auto& [name, contents, scanned, differs] : cases) {
    if (contents) root.write(name, *contents);
    asked.push_back({root / name, platform::sha256_hex(scanned), Clock::now()});
    comparisons.ask(asked.back());
  }
  // They run in the order asked: once the last asked for comes back, all have ended.
  const std::string last = root / "last.txt";
  comparisons.ask({last, platform::sha256_hex("never written"), Clock::now()});
  auto differing = differing_up_to(comparisons, last);
  ASSERT_TRUE(differing);
  differing->pop_back();
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    if (!cases[i].differs) continue;
    expected.push_back(asked[i].path);
    auto handed_back = std::ranges::find(*differing, asked[i].path, &ContentsComparison::path);
    ASSERT_NE(handed_back, differing->end()) << asked[i].path;
    EXPECT_EQ(handed_back->scanned_hash, asked[i].scanned_hash) << asked[i].path;
    EXPECT_EQ(handed_back->closed_at, asked[i].closed_at) << asked[i].path;
  }
  std::vector<std::string> paths;
  for (const auto& comparison : *differing) paths.push_back(comparison.path);
  EXPECT_EQ(paths, expected);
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
  auto differing = differing_up_to(comparisons, large);
  ASSERT_TRUE(differing);
  EXPECT_LE(bytes_read_by_process() - read_before, 2 * LargeFileBytes + 16 * 1048576);
  ASSERT_EQ(differing->size(), 1u);
  EXPECT_EQ(differing->front().scanned_hash, last.scanned_hash);
  EXPECT_EQ(differing->front().closed_at, last.closed_at);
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
