// The command thread: one command at a time, in the order posted, off the posting thread.
#include "shell/command_thread.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "support/process_limit.h"

namespace {

using namespace std::chrono_literals;

TEST(CommandThread, RunsCommandsOneAtATimeInTheOrderPosted) {
  std::vector<int> order;  // touched only by the commands: the thread is theirs alone
  std::atomic<int> running{0};
  std::atomic<int> most_at_once{0};
  std::promise<void> all_done;
  {
    shell::CommandThread commands;
    for (int i = 0; i < 50; ++i) {
      commands.post([&, i] {
        int now = ++running;
        most_at_once = std::max(most_at_once.load(), now);
        if (i % 10 == 0) std::this_thread::sleep_for(5ms);
        order.push_back(i);
        --running;
        if (i == 49) all_done.set_value();
      });
    }
    ASSERT_EQ(all_done.get_future().wait_for(10s), std::future_status::ready);
  }
  std::vector<int> expected(50);
  for (int i = 0; i < 50; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
  EXPECT_EQ(most_at_once, 1);
}

TEST(CommandThread, RunsOffThePostingThreadAndLetsItGoOn) {
  std::promise<std::thread::id> ran_on;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  shell::CommandThread commands;  // last, so that it ends first: the command waits on the above
  auto posted_at = std::chrono::steady_clock::now();
  commands.post([&] {
    ran_on.set_value(std::this_thread::get_id());
    released.wait();
  });
  // The poster is back at once, though the command waits.
  EXPECT_LT(std::chrono::steady_clock::now() - posted_at, 1s);
  auto id = ran_on.get_future();
  ASSERT_EQ(id.wait_for(5s), std::future_status::ready);
  EXPECT_NE(id.get(), std::this_thread::get_id());
  release.set_value();
}

// Posting from several threads at once: every command runs exactly once.
TEST(CommandThread, TakesCommandsFromAnyThread) {
  std::atomic<int> ran{0};
  std::promise<void> all_done;
  {
    shell::CommandThread commands;
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
      posters.emplace_back([&] {
        for (int i = 0; i < 250; ++i) {
          commands.post([&] {
            if (++ran == 1000) all_done.set_value();
          });
        }
      });
    }
    for (std::thread& poster : posters) poster.join();
    ASSERT_EQ(all_done.get_future().wait_for(10s), std::future_status::ready);
  }
  EXPECT_EQ(ran, 1000);
}

// Ending the thread while a command runs lets that one finish and drops those still waiting.
TEST(CommandThread, EndsAfterTheRunningCommandAndDropsTheWaitingOnes) {
  std::atomic<bool> first_finished{false};
  std::atomic<bool> second_ran{false};
  std::promise<void> first_started;
  {
    shell::CommandThread commands;
    commands.post([&] {
      first_started.set_value();
      std::this_thread::sleep_for(100ms);
      first_finished = true;
    });
    commands.post([&] { second_ran = true; });
    first_started.get_future().wait();
  }
  EXPECT_TRUE(first_finished);
  EXPECT_FALSE(second_ran);
}

// While the account is at its process limit, no thread can be started for the commands: each
// runs on its poster, one at a time and in the order posted, a command posted by a command
// after it; once threads can start again, the next command runs on the thread.
TEST(CommandThread, RunsCommandsOnThePosterWhileNoThreadCanBeStarted) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as an account held to its limit takes root";
  const std::string answer = answer_as_limited_account({}, [] {
    std::string ran;  // touched by one command at a time
    const std::thread::id poster = std::this_thread::get_id();
    auto where = [&] { return std::this_thread::get_id() == poster ? " here" : " beside"; };
    shell::CommandThread commands;
    if (!hold_at_process_limit()) return std::string("no limit");
    commands.post([&] { ran += std::string("first") + where(); });
    commands.post([&] {
      ran += std::string(", second") + where();
      commands.post([&] { ran += std::string(", posted by the second") + where(); });
    });
    commands.post([&] { ran += std::string(", third") + where(); });
    ran += "; posted";
    if (!lift_process_limit()) return std::string("still limited");
    std::promise<void> done;
    commands.post([&] {
      ran += std::string(", fourth") + where();
      done.set_value();
    });
    if (done.get_future().wait_for(10s) != std::future_status::ready) return ran + ", no fourth";
    return ran;
  });
  EXPECT_EQ(answer,
            "first here, second here, posted by the second here, third here; posted, "
            "fourth beside");
}

}  // namespace
