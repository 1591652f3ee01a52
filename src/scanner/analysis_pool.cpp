#include "scanner/analysis_pool.h"

#include <algorithm>

#include "scanner/file_analysis.h"

namespace scanner {

// The caller's thread makes up the last core once it has handed over every file.
AnalysisPool::AnalysisPool()
    : max_workers_(std::max(2u, std::thread::hardware_concurrency()) - 1) {}

AnalysisPool::~AnalysisPool() { stop_workers(true); }

void AnalysisPool::add(std::string path) {
  bool start_worker;
  {
    std::lock_guard guard(lock_);
    tasks_.push_back({verdicts_.size(), std::move(path)});
    verdicts_.emplace_back();
    // A worker is started only when the free ones cannot take every queued file (a woken
    // worker counts as free until it runs), so a small folder starts few threads.
    start_worker = tasks_.size() > idle_workers_ && workers_.size() < max_workers_;
  }
  // Outside the lock: creating a thread takes a while, and the running workers must not wait
  // for it to take their next file.
  if (start_worker) {
    workers_.emplace_back([this] { work(); });
  } else {
    queued_.notify_one();
  }
}

std::vector<FileScanResult> AnalysisPool::finish() {
  {
    std::unique_lock guard(lock_);
    while (!tasks_.empty()) analyse_next(guard);
  }
  stop_workers(false);
  if (failure_) std::rethrow_exception(failure_);
  std::vector<FileScanResult> verdicts;
  verdicts.reserve(verdicts_.size());
  for (auto& verdict : verdicts_) verdicts.push_back(std::move(*verdict));
  verdicts_.clear();
  return verdicts;
}

void AnalysisPool::stop_workers(bool drop_queued) {
  {
    std::lock_guard guard(lock_);
    if (drop_queued) tasks_.clear();
    closing_ = true;
  }
  queued_.notify_all();
  for (auto& worker : workers_) worker.join();
  workers_.clear();
}

void AnalysisPool::work() {
  std::unique_lock guard(lock_);
  for (;;) {
    ++idle_workers_;
    queued_.wait(guard, [&] { return !tasks_.empty() || closing_; });
    --idle_workers_;
    if (tasks_.empty()) return;
    analyse_next(guard);
  }
}

void AnalysisPool::analyse_next(std::unique_lock<std::mutex>& guard) {
  Task task = std::move(tasks_.front());
  tasks_.pop_front();
  guard.unlock();
  std::optional<FileScanResult> verdict;
  std::exception_ptr failure;
  try {
    verdict = analyse_file(task.path);
  } catch (...) {
    failure = std::current_exception();
  }
  guard.lock();
  if (failure && !failure_) failure_ = failure;
  if (failure) tasks_.clear();  // the scan is lost anyway
  verdicts_[task.index] = std::move(verdict);
}

}  // namespace scanner
