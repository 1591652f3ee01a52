#include "scanner/analysis_pool.h"

#include <algorithm>

#include "scanner/file_analysis.h"

namespace scanner {

AnalysisPool::AnalysisPool() : max_workers_(std::max(1u, std::thread::hardware_concurrency())) {}

AnalysisPool::~AnalysisPool() { stop_workers(true); }

void AnalysisPool::add(std::string path) {
  std::lock_guard guard(lock_);
  tasks_.push_back({verdicts_.size(), std::move(path)});
  verdicts_.emplace_back();
  // A worker is started only when the free ones cannot take every queued file (a woken worker
  // counts as free until it runs), so a small folder starts few threads.
  if (tasks_.size() > idle_workers_ && workers_.size() < max_workers_) {
    workers_.emplace_back(&AnalysisPool::work, this);
  } else {
    queued_.notify_one();
  }
}

std::vector<FileScanResult> AnalysisPool::finish() {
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
}

}  // namespace scanner
