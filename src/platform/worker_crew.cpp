#include "platform/worker_crew.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <system_error>

namespace platform {
namespace {

std::mutex shared_lock;
WorkerCrew* shared_crew = nullptr;  // never deleted: its idle threads sleep on it until the end

void forget_the_parents_crew() {
  pthread_atfork([] { shared_lock.lock(); }, [] { shared_lock.unlock(); },
                 [] {
                   // The child's copy has none of its threads, so nothing would take its jobs.
                   shared_crew = nullptr;
                   shared_lock.unlock();
                 });
}

}  // namespace

unsigned usable_processors() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
    return std::max(1u, std::thread::hardware_concurrency());
  }
  return static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
}

WorkerCrew& WorkerCrew::shared() {
  static std::once_flag registered;
  std::call_once(registered, forget_the_parents_crew);
  std::lock_guard guard(shared_lock);
  if (shared_crew == nullptr) {
    shared_crew = new WorkerCrew(std::max(2u, std::thread::hardware_concurrency()) - 1);
  }
  return *shared_crew;
}

WorkerCrew::WorkerCrew(unsigned max_threads) : max_threads_(max_threads) {}

WorkerCrew::~WorkerCrew() {
  {
    std::lock_guard guard(lock_);
    ending_ = true;
  }
  queued_.notify_all();
  for (auto& thread : threads_) thread.join();
}

bool WorkerCrew::offer(std::function<void()> job) {
  {
    std::lock_guard guard(lock_);
    if (jobs_.size() >= idle_ + starting_) {
      if (threads_.size() >= max_threads_) return false;
      // Under the lock, so that the job waiting for this thread is never given to another;
      // the crew starts its threads only while its first jobs come.
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        return false;  // no thread can be started now: the caller does the work itself
      }
      ++starting_;
    }
    jobs_.push_back(std::move(job));
  }
  queued_.notify_one();
  return true;
}

unsigned WorkerCrew::size() const {
  std::lock_guard guard(lock_);
  return static_cast<unsigned>(threads_.size());
}

void WorkerCrew::work() {
  std::unique_lock guard(lock_);
  --starting_;
  for (;;) {
    ++idle_;
    queued_.wait(guard, [&] { return !jobs_.empty() || ending_; });
    --idle_;
    if (jobs_.empty()) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    guard.unlock();
    job();
    job = nullptr;  // what the job holds goes before the thread waits again
    guard.lock();
  }
}

}  // namespace platform
