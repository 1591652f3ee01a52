#include "scanner/analysis_pool.h"

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "ipc/json_writer.h"
#include "scanner/file_analysis.h"
#include "scanner/folder_scan.h"
#include "support/scan_test_support.h"

namespace {

// Files of each kind, some judged unsafe, so that verdicts in the wrong order show.
std::vector<std::string> mixed_files(const TempFolder& folder, int count) {
  const std::string contents[] = {DangerousScript, "plain notes", "MZ", "mimikatz"};
  const std::string names[] = {".ps1", ".txt", ".exe", ".doc", ".pdf.exe"};
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    paths.push_back(folder.write("f" + std::to_string(i) + names[i % 5], contents[i % 4]));
  }
  return paths;
}

std::string verdicts_json(const std::vector<scanner::FileScanResult>& verdicts) {
  std::string json;
  for (const auto& verdict : verdicts) json += to_compact_json(verdict) + "\n";
  return json;
}

// Hands the files to the pool; its verdicts must be those of analysing each file in turn.
void expect_verdicts_in_turn(scanner::AnalysisPool& pool, const std::vector<std::string>& paths) {
  std::vector<scanner::FileScanResult> in_turn;
  for (const auto& path : paths) in_turn.push_back(scanner::analyse_file(path));
  for (const auto& path : paths) pool.add(path);
  EXPECT_EQ(verdicts_json(pool.finish()), verdicts_json(in_turn));
}

TEST(AnalysisPool, GivesTheVerdictsInTheOrderTheFilesWereAdded) {
  TempFolder folder;
  const auto paths = mixed_files(folder, 60);
  platform::WorkerCrew crew(3);
  scanner::AnalysisPool pool(crew);
  expect_verdicts_in_turn(pool, paths);
}

TEST(AnalysisPool, AnalysesEveryFileItselfWhenTheCrewIsBusy) {
  TempFolder folder;
  const auto paths = mixed_files(folder, 12);
  platform::WorkerCrew crew(1);
  std::latch release(1);
  ASSERT_TRUE(crew.offer([&] { release.wait(); }));  // other work holds the one thread
  {
    scanner::AnalysisPool pool(crew);
    expect_verdicts_in_turn(pool, paths);
  }
  release.count_down();
}

TEST(AnalysisPool, DropsTheQueuedFilesOfAPoolNeverFinished) {
  TempFolder folder;
  const auto paths = mixed_files(folder, 40);
  platform::WorkerCrew crew(2);
  {
    scanner::AnalysisPool pool(crew);
    for (const auto& path : paths) pool.add(path);
  }
  // The crew's threads are free again: a new pool has them.
  scanner::AnalysisPool pool(crew);
  expect_verdicts_in_turn(pool, {paths[0]});
}

// Two scans at once share the process's crew, each with a record of its own.
TEST(AnalysisPool, KeepsTheRecordsOfTwoScansAtOnceApart) {
  TempFolder first, second;
  mixed_files(first, 90);
  mixed_files(second, 70);
  const std::string expected_first = to_compact_json(scanner::scan_folder_core(first.path()));
  const std::string expected_second = to_compact_json(scanner::scan_folder_core(second.path()));
  for (int round = 0; round < 5; ++round) {
    auto other = std::async(std::launch::async, [&] {
      return to_compact_json(scanner::scan_folder_core(second.path()));
    });
    EXPECT_EQ(to_compact_json(scanner::scan_folder_core(first.path())), expected_first);
    EXPECT_EQ(other.get(), expected_second);
  }
}

}  // namespace
