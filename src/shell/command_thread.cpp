#include "shell/command_thread.h"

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
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(command));
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  posted_.notify_one();
}

void CommandThread::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    posted_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    if (stopping_) return;
    std::move_only_function<void()> command = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    command();
    command = nullptr;  // what the command held goes before the next one starts
    lock.lock();
  }
}

}  // namespace shell
