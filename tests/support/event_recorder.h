// Collects what is reported from other threads, and lets a test wait for it with a deadline.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

template <class Item>
class Recorder {
 public:
  void add(Item item) {
    {
      std::lock_guard guard(lock_);
      items_.push_back(std::move(item));
    }
    changed_.notify_all();
  }

  // Waits until the items seen so far satisfy the test, or the time is up; returns whether
  // they do.
  bool wait_for(const std::function<bool(const std::vector<Item>&)>& test,
                std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, timeout, [&] { return test(items_); });
  }

  std::vector<Item> items() const {
    std::lock_guard guard(lock_);
    return items_;
  }

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Item> items_;
};
