#include "platform/worker_crew.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <set>
#include <thread>
#include <vector>

#include "support/forked_children.h"

namespace {

using namespace std::chrono_literals;

// Runs the job on the crew and waits for it; the thread it ran on.
std::thread::id run_and_wait(platform::WorkerCrew& crew) {
  std::promise<std::thread::id> ran;
  auto done = ran.get_future();
  EXPECT_TRUE(crew.offer([&] { ran.set_value(std::this_thread::get_id()); }));
  EXPECT_EQ(done.wait_for(10s), std::future_status::ready);
  return done.get();
}

TEST(WorkerCrew, RunsAJobOnAThreadOfItsOwn) {
  platform::WorkerCrew crew(2);
  EXPECT_NE(run_and_wait(crew), std::this_thread::get_id());
}

TEST(WorkerCrew, HandsJobsToItsIdleThreadsRatherThanStartingMore) {
  platform::WorkerCrew crew(10);
  std::set<std::thread::id> threads;
  for (int i = 0; i < 10; ++i) {
    threads.insert(run_and_wait(crew));
    std::this_thread::sleep_for(20ms);  // the thread goes back to wait meanwhile
  }
  // One, unless the machine was too busy for the thread to be back in time.
  EXPECT_LE(crew.size(), 3u);
  EXPECT_EQ(threads.size(), crew.size());
}

TEST(WorkerCrew, StartsThreadsUpToItsMaximumAndRefusesJobsBeyond) {
  platform::WorkerCrew crew(3);
  std::latch go(1);
  std::atomic<int> ran{0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(crew.offer([&] {
      go.wait();
      ++ran;
    }));
  }
  EXPECT_EQ(crew.size(), 3u);
  EXPECT_FALSE(crew.offer([&] { ran += 100; })) << "every thread is busy";
  go.count_down();
  for (int wait = 0; wait < 1000 && ran < 3; ++wait) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(ran, 3);
}

TEST(WorkerCrew, EndsOnlyOnceTheJobsHandedToItAreDone) {
  std::atomic<int> ran{0};
  {
    platform::WorkerCrew crew(2);
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(crew.offer([&] {
        std::this_thread::sleep_for(50ms);
        ++ran;
      }));
    }
  }
  EXPECT_EQ(ran, 2);
}

TEST(WorkerCrew, GivesAForkedChildACrewOfItsOwn) {
  platform::WorkerCrew& parents = platform::WorkerCrew::shared();
  run_and_wait(parents);  // the crew has a thread, which the child will not have
  const pid_t child = fork_running([] {
    std::promise<void> ran;
    auto done = ran.get_future();
    if (!platform::WorkerCrew::shared().offer([&] { ran.set_value(); })) return 2;
    return done.wait_for(10s) == std::future_status::ready ? 0 : 1;
  });
  EXPECT_EQ(wait_for_exit(child), 0) << "1: the job never ran; 2: the crew refused it";
}

}  // namespace

namespace {

// The processors a process may run on are those of its affinity, however many the machine has.
TEST(UsableProcessors, CountsTheProcessorsOfTheAffinity) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  EXPECT_EQ(platform::usable_processors(), static_cast<unsigned>(CPU_COUNT(&allowed)));
  std::vector<int> processors;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) processors.push_back(cpu);
  }
  for (std::size_t narrowed : {std::size_t{1}, std::size_t{2}}) {
    if (processors.size() < narrowed) continue;
    const int exit_code = wait_for_exit(fork_running([&] {
      cpu_set_t fewer;
      CPU_ZERO(&fewer);
      for (std::size_t i = 0; i < narrowed; ++i) CPU_SET(processors[i], &fewer);
      if (sched_setaffinity(0, sizeof fewer, &fewer) != 0) return 2;
      return platform::usable_processors() == narrowed ? 0 : 1;
    }));
    EXPECT_EQ(exit_code, 0) << narrowed;
  }
}

}  // namespace
