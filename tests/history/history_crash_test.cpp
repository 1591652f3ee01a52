// A process killed while it appends must leave a history that still passes its check, and
// nothing beside it that outlasts the next append.
#include <signal.h>

#include <gtest/gtest.h>

#include <random>

#include "history/history_chain.h"
#include "history/history_test_support.h"
#include "support/forked_children.h"

namespace {

// Kills a child that appends without end once it has made `appends` of them, a little while
// into the next one; the entries are numbered from `first_number`.
void kill_while_appending(int first_number, int appends, int extra_microseconds) {
  int exit_code = kill_while_repeating(
      [first_number](int i) {
        history::append_history_entry("file", "target " + std::to_string(first_number + i), 1,
                                      true);
      },
      appends, extra_microseconds);
  EXPECT_EQ(exit_code, 128 + SIGKILL);
}

TEST(HistoryCrash, KilledAppendsLeaveAVerifiableHistory) {
  ScratchHome home;
  struct Round {
    int appends;
    int extra_microseconds;
  };
  // Rounds before and after the 500-entry limit starts trimming.
  const Round rounds[] = {{40, 0}, {120, 150}, {200, 400}, {180, 50}, {150, 700}, {60, 300}};
  int number = 0;
  for (const Round& round : rounds) {
    kill_while_appending(number, round.appends, round.extra_microseconds);
    number += 10000;
    nlohmann::json entries = history_file(home);  // throws on a half-written file
    ASSERT_TRUE(entries.is_array());
    EXPECT_GE(entries.size(), std::min<std::size_t>(round.appends, 500));
    EXPECT_LE(entries.size(), history::MaxHistoryEntries);
    EXPECT_EQ(history::count_passing_entries(entries), entries.size());
    EXPECT_EQ(history::checked_history(), entries);
  }
}

TEST(HistoryCrash, NothingAKilledAppendLeftOutlastsTheNextAppend) {
  ScratchHome home;
  append_numbered_entries(0, 300);
  const std::string damaged_copy = "history.json.damaged-20260101T000000Z";
  home.write("data/Quorvane/" + damaged_copy, "[1, 2");
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  for (int writer = 0; writer < 20; ++writer) {
    kill_while_appending(10000 * (writer + 1), std::uniform_int_distribution(0, 3)(random),
                         std::uniform_int_distribution(0, 3000)(random));
  }
  ASSERT_TRUE(history::append_history_entry("file", "good", 1, true));
  EXPECT_EQ(folder_names(home.path("data/Quorvane")),
            (std::vector<std::string>{"history.json", damaged_copy}));
  EXPECT_EQ(home.read("data/Quorvane/" + damaged_copy), "[1, 2");
  nlohmann::json entries = history_file(home);
  EXPECT_EQ(entries.back()["target"], "good");
  EXPECT_EQ(history::checked_history(), entries);
}

}  // namespace
