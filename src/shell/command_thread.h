// The one thread that runs the application's commands, so that a long one (a folder scan, a
// download, a Defender wait) never holds the window's main loop. Commands run one at a time,
// in the order they were posted: they never overlap, as they never did on the main thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace shell {

class CommandThread {
 public:
  CommandThread() = default;
  // Lets the running command finish, drops the ones still waiting and joins the thread.
  ~CommandThread();
  CommandThread(const CommandThread&) = delete;
  CommandThread& operator=(const CommandThread&) = delete;

  // Callable from any thread; the thread starts with the first command.
  void post(std::move_only_function<void()> command);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::move_only_function<void()>> waiting_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace shell
