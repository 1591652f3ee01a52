/*
 * Tests the channel pair from make_channel. Values arrive in send order, and TimedOut means empty
 * but still open. Closed comes only after the queue is drained and every sender copy is gone.
 * Sending fails once the receiver is dropped.
 */
#include "platform/channel.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using platform::ReceiveStatus;

TEST(Channel, DeliversInOrderAndTimesOutWhenEmpty) {
  auto [sender, receiver] = platform::make_channel<std::string>();
  ASSERT_TRUE(sender.send("a"));
  ASSERT_TRUE(sender.send("b"));
  std::string value;
  EXPECT_EQ(receiver.try_receive(value), ReceiveStatus::Received);
  EXPECT_EQ(value, "a");
  EXPECT_EQ(receiver.receive_for(10ms, value), ReceiveStatus::Received);
  EXPECT_EQ(value, "b");
  EXPECT_EQ(receiver.receive_for(10ms, value), ReceiveStatus::TimedOut);
  // try_receive reports an empty, open channel with the same TimedOut status as an expired wait.
  EXPECT_EQ(receiver.try_receive(value), ReceiveStatus::TimedOut);
}

TEST(Channel, ReceiverSeesClosedOnlyAfterQueuedValuesAndTheLastSender) {
  auto [sender, receiver] = platform::make_channel<int>();
  auto copy = std::make_optional(sender);
  {
    // A moved-from sender no longer counts. After this block only the copy keeps the channel open,
    // so resetting the copy closes it.
    auto moved = std::move(sender);
    moved.send(7);
  }
  int value = 0;
  EXPECT_EQ(receiver.try_receive(value), ReceiveStatus::Received);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(receiver.try_receive(value), ReceiveStatus::TimedOut);  // a copy still lives
  copy.reset();
  EXPECT_EQ(receiver.receive_for(1h, value), ReceiveStatus::Closed);
}

TEST(Channel, WakesAWaitingReceiverFromAnotherThread) {
  auto [sender, receiver] = platform::make_channel<int>();
  // The thread owns the only sender, and it is destroyed with the lambda. After join the second
  // wait therefore returns Closed instead of timing out.
  std::thread writer([s = std::move(sender)] { s.send(42); });
  int value = 0;
  EXPECT_EQ(receiver.receive_for(30s, value), ReceiveStatus::Received);
  EXPECT_EQ(value, 42);
  writer.join();
  EXPECT_EQ(receiver.receive_for(30s, value), ReceiveStatus::Closed);
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
  auto [sender, receiver] = platform::make_channel<int>();
  { auto gone = std::move(receiver); }
  EXPECT_FALSE(sender.send(1));
}

}  // namespace
