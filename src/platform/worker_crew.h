// Threads kept for the life of the process to run work beside the caller's. A job handed to an
// idle one starts at once, where a thread started for it would cost a good part of a short
// job (a folder scan of a few dozen milliseconds starts one per core) and run wherever the
// scheduler puts a new thread after what the processors ran just before.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// How many processors this process may run on now (its affinity, which a container or
// `taskset` may narrow to fewer than the machine has), at least one.
unsigned usable_processors();

class WorkerCrew {
 public:
  // The process's crew, of one thread per processor but the caller's, started as jobs come and
  // never ended: idle ones sleep until the process ends. A child forked from the process gets a
  // crew of its own, as none of the threads comes with it.
  static WorkerCrew& shared();

  explicit WorkerCrew(unsigned max_threads);
  // Ends the threads once the jobs handed to them are done.
  ~WorkerCrew();
  WorkerCrew(const WorkerCrew&) = delete;
  WorkerCrew& operator=(const WorkerCrew&) = delete;

  // Runs the job on an idle thread, or on a new one while the crew has fewer than its maximum;
  // false, and the job not run, when every thread is busy. The job must not throw.
  bool offer(std::function<void()> job);

  // How many threads the crew has started.
  unsigned size() const;

 private:
  void work();

  const unsigned max_threads_;
  mutable std::mutex lock_;
  std::condition_variable queued_;
  // Never more than the idle threads and those starting can take at once.
  std::deque<std::function<void()>> jobs_;
  unsigned idle_ = 0;
  unsigned starting_ = 0;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace platform
