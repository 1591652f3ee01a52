// A thread for work that runs beside the caller's, started on another processor than the
// caller's where there is one: left to the scheduler, a new thread often waits on the caller's
// busy processor until the caller itself waits for it, and then nothing runs beside.
#pragma once

#include <pthread.h>

#include <exception>
#include <functional>
#include <memory>

namespace platform {

class SideThread {
 public:
  // Starts `work`; throws std::system_error when no thread can be started.
  explicit SideThread(std::function<void()> work);
  // Waits for the work.
  ~SideThread();
  SideThread(const SideThread&) = delete;
  SideThread& operator=(const SideThread&) = delete;

  // Waits for the work and throws again what it threw; called at most once.
  void join();

 private:
  struct State {
    std::function<void()> work;
    std::exception_ptr failure;
  };
  static void* run(void* state);

  std::unique_ptr<State> state_;
  pthread_t thread_{};
  bool joined_ = false;
};

}  // namespace platform
