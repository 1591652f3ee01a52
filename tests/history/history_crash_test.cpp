// A process killed while it appends must leave a history that still passes its check.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "history/history_chain.h"
#include "history/history_test_support.h"

namespace {

// Forks a child that appends without end and reports each append with one byte on a pipe;
// kills it once it has reported `appends` of them, a little while into the next one.
void kill_while_appending(int first_number, int appends, int extra_microseconds) {
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    for (int i = first_number;; ++i) {
      history::append_history_entry("file", "target " + std::to_string(i), 1, true);
      if (::write(report[1], "x", 1) != 1) ::_exit(1);
    }
  }
  ::close(report[1]);
  char byte;
  for (int done = 0; done < appends; ++done) ASSERT_EQ(::read(report[0], &byte, 1), 1);
  ::usleep(static_cast<useconds_t>(extra_microseconds));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(report[0]);
  EXPECT_TRUE(WIFSIGNALED(status));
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

}  // namespace
