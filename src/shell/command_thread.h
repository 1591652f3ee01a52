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

  // Callable from any thread; the thread starts with the first command. While no thread can
  // be started, the poster runs the command itself, after those still waiting.
  void post(std::move_only_function<void()> command);

 private:
  void run();
  // Runs the waiting commands one after another, `lock` released meanwhile, until none is left.
  void run_waiting(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::move_only_function<void()>> waiting_;
  bool stopping_ = false;
  bool runs_on_poster_ = false;  // a poster runs the waiting commands, as no thread could start
  std::thread thread_;
};

}  // namespace shell
