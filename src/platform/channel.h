// Unbounded channels between threads: any number of senders, one receiver. When the last
// sender is gone the receiver sees the channel closed once it has taken what is queued;
// when the receiver is gone, sends fail.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace platform {

enum class ReceiveStatus { Received, TimedOut, Closed };

namespace channel_detail {

template <class T>
struct Shared {
  std::mutex lock;
  std::condition_variable ready;
  std::deque<T> queue;
  int senders = 1;
  bool receiver_alive = true;
};

}  // namespace channel_detail

template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared)) {}
  Sender(const Sender& other) : shared_(other.shared_) {
    if (shared_) {
      std::lock_guard guard(shared_->lock);
      ++shared_->senders;
    }
  }
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(shared_, other.shared_);
    return *this;
  }
  ~Sender() { release(); }

  // False when the receiver is gone.
  bool send(T value) const {
    {
      std::lock_guard guard(shared_->lock);
      if (!shared_->receiver_alive) return false;
      shared_->queue.push_back(std::move(value));
    }
    shared_->ready.notify_one();
    return true;
  }

 private:
  void release() {
    if (!shared_) return;
    {
      std::lock_guard guard(shared_->lock);
      --shared_->senders;
    }
    shared_->ready.notify_all();
    shared_.reset();
  }
  std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<channel_detail::Shared<T>> shared)
      : shared_(std::move(shared)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  ~Receiver() {
    if (!shared_) return;
    std::lock_guard guard(shared_->lock);
    shared_->receiver_alive = false;
  }

  // Waits until a value arrives, the deadline passes, or every sender is gone.
  ReceiveStatus receive_until(std::chrono::steady_clock::time_point deadline, T& value) {
    std::unique_lock guard(shared_->lock);
    shared_->ready.wait_until(guard, deadline,
                              [&] { return !shared_->queue.empty() || shared_->senders == 0; });
    return take(value);
  }

  ReceiveStatus receive_for(std::chrono::steady_clock::duration timeout, T& value) {
    return receive_until(std::chrono::steady_clock::now() + timeout, value);
  }

  // Never waits.
  ReceiveStatus try_receive(T& value) {
    std::lock_guard guard(shared_->lock);
    return take(value);
  }

 private:
  ReceiveStatus take(T& value) {
    if (!shared_->queue.empty()) {
      value = std::move(shared_->queue.front());
      shared_->queue.pop_front();
      return ReceiveStatus::Received;
    }
    return shared_->senders == 0 ? ReceiveStatus::Closed : ReceiveStatus::TimedOut;
  }
  std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto shared = std::make_shared<channel_detail::Shared<T>>();
  return {Sender<T>(shared), Receiver<T>(shared)};
}

}  // namespace platform
