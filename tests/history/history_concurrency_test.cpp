// Appends from several processes at once must each find the history the one before left,
// and a process killed while it holds the history must not keep the others out.
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "history/history_chain.h"
#include "history/history_test_support.h"
#include "platform/data_file.h"
#include "platform/folder_lock.h"
#include "support/forked_children.h"

namespace {

// Two writers at 100 appends each make 200 entries, below the 500-entry trim, so every append must
// still be in the file at the end.
constexpr int AppendsEachWriter = 100;

// Appends "<writer> 0", "<writer> 1", ...; exits 0 only if every append said it succeeded.
std::function<int()> appending_writer(std::string writer) {
  // Runs in a child process, and its exit code is its only report. A failed append does not stop
  // the loop; it only turns the exit code to 1.
  return [writer] {
    bool all_appended = true;
    for (int i = 0; i < AppendsEachWriter; ++i) {
      all_appended &=
          history::append_history_entry("file", writer + " " + std::to_string(i), 1, true)
              .has_value();
    }
    return all_appended ? 0 : 1;
  };
}

// Keeps file order, so comparing with 0 to 99 shows each writer's appends stayed in order, even
// when interleaved with the other writer's.
std::vector<std::string> targets_of(const nlohmann::json& entries, const std::string& writer) {
  std::vector<std::string> targets;
  for (const auto& entry : entries) {
    std::string target = entry["target"];
    if (target.starts_with(writer + " ")) targets.push_back(target);
  }
  return targets;
}

TEST(HistoryConcurrency, TwoProcessesAppendingAtOnceKeepEveryEntryInTheirOrder) {
  ScratchHome home;
  const std::vector<std::string> writers = {"writer A", "writer B"};
  EXPECT_EQ(run_together({appending_writer(writers[0]), appending_writer(writers[1])}),
            (std::vector<int>{0, 0}));
  nlohmann::json entries = history_file(home);
  ASSERT_EQ(entries.size(), 2u * AppendsEachWriter);
  // Every entry must pass. An append that read a stale history would chain from the wrong previous
  // sig, and the count would stop there.
  EXPECT_EQ(history::count_passing_entries(entries), entries.size());
  EXPECT_EQ(history::checked_history(), entries);
  for (const std::string& writer : writers) {
    std::vector<std::string> expected;
    for (int i = 0; i < AppendsEachWriter; ++i)
      expected.push_back(writer + " " + std::to_string(i));
    EXPECT_EQ(targets_of(entries, writer), expected) << writer;
  }
  // Only history.json may remain in the folder after both writers finish.
  EXPECT_EQ(folder_names(home.path("data/Quorvane")), std::vector<std::string>{"history.json"});
}

TEST(HistoryConcurrency, AKilledHolderOfTheHistoryDoesNotHoldUpTheNextAppend) {
  ScratchHome home;
  append_numbered_entries(0, 3);
  const std::string folder = std::filesystem::path(history::history_path()).parent_path();
  std::optional<platform::FolderLock> held;
  // The child takes the same folder lock the store uses and is killed while holding it. The append
  // afterwards must still get through, so the lock must be released when its holder dies.
  kill_when_ready([&] {
    auto lock = platform::FolderLock::take(folder, platform::DataFolderLockWait);
    if (!lock) ::_exit(1);
    held.emplace(std::move(*lock));
  });
  ASSERT_TRUE(history::append_history_entry("file", "after the kill", 1, true));
  nlohmann::json entries = history_file(home);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries.back()["target"], "after the kill");
  EXPECT_EQ(history::checked_history(), entries);
}

}  // namespace
