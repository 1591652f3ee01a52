/*
 * Tests SideThread. It runs its work; join or the destructor waits for that work; join rethrows an
 * exception the work threw; and when the caller is limited to two processors, the work runs on the
 * processor the caller is not using.
 */
#include "platform/side_thread.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace {

TEST(SideThread, RunsTheWorkAndIsWaitedForByJoinOrByItsEnd) {
  std::atomic<int> runs{0};
  {
    platform::SideThread joined([&] { ++runs; });
    joined.join();
    EXPECT_EQ(runs, 1);
    platform::SideThread left([&] { ++runs; });
  }
  EXPECT_EQ(runs, 2);
}

TEST(SideThread, JoinThrowsWhatTheWorkThrew) {
  platform::SideThread failing([] { throw std::runtime_error("no bytes"); });
  EXPECT_THROW(failing.join(), std::runtime_error);
}

// The caller held to two processors: the side thread takes the other one.
TEST(SideThread, RunsOnAnotherProcessorThanTheCallers) {
  cpu_set_t original;
  ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
  std::vector<int> allowed;
  // The first two processors the process may use, chosen in ascending order.
  for (int cpu = 0; cpu < CPU_SETSIZE && allowed.size() < 2; ++cpu)
    if (CPU_ISSET(cpu, &original)) allowed.push_back(cpu);
  if (allowed.size() < 2) GTEST_SKIP() << "one processor only";
  cpu_set_t pair;
  CPU_ZERO(&pair);
  for (int cpu : allowed) CPU_SET(cpu, &pair);
  ASSERT_EQ(sched_setaffinity(0, sizeof pair, &pair), 0);
  int compared = 0;
  for (int round = 0; round < 20; ++round) {
    const int before = sched_getcpu();
    std::atomic<int> side_cpu{-1};
    platform::SideThread side([&] { side_cpu = sched_getcpu(); });
    const int after = sched_getcpu();
    side.join();
    // If the caller changed processor while the thread started, there is no single processor of
    // the caller's to compare against.
    if (before != after) continue;  // the caller moved meanwhile
    ++compared;
    EXPECT_NE(side_cpu, before);
    EXPECT_TRUE(side_cpu == allowed[0] || side_cpu == allowed[1]) << side_cpu;
  }
  // Restores the original affinity so later tests are not limited to two processors.
  sched_setaffinity(0, sizeof original, &original);
  // At least one round must have kept the caller in place, or the test showed nothing.
  EXPECT_GT(compared, 0);
}

}  // namespace
