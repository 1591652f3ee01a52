#include "shell/command_thread.h"

#include <system_error>

namespace shell {

CommandThread::~CommandThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    waiting_.clear();
  }
  posted_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void CommandThread::post(std::move_only_function<void()> command) {
  std::unique_lock lock(mutex_);
  waiting_.push_back(std::move(command));
  if (!thread_.joinable() && !runs_on_poster_) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // No thread can be started now (the account is at its process limit): this poster runs
      // what waits, in order, as the thread would have; a later post tries the thread again.
      runs_on_poster_ = true;
      run_waiting(lock);
      runs_on_poster_ = false;
      return;
    }
  }
  lock.unlock();
  posted_.notify_one();
}

void CommandThread::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    posted_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    if (stopping_) return;
    run_waiting(lock);
  }
}

void CommandThread::run_waiting(std::unique_lock<std::mutex>& lock) {
  while (!stopping_ && !waiting_.empty()) {
    std::move_only_function<void()> command = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    command();
    command = nullptr;  // what the command held goes before the next one starts
    lock.lock();
  }
}

}  // namespace shell
