#include "scanner/analysis_pool.h"

#include <algorithm>
#include <thread>

#include "file_access/file_hash.h"
#include "scanner/file_analysis.h"

namespace scanner {

// The caller's thread makes up the last core once it has handed over every file.
AnalysisPool::AnalysisPool(platform::WorkerCrew& crew)
    : crew_(crew), max_helpers_(std::max(2u, std::thread::hardware_concurrency()) - 1) {}

AnalysisPool::~AnalysisPool() {
  std::unique_lock guard(lock_);
  tasks_.clear();
  wait_for_helpers(guard);
}

void AnalysisPool::add(std::string path) {
  bool ask;
  {
    std::lock_guard guard(lock_);
    tasks_.push_back({verdicts_.size(), std::move(path)});
    verdicts_.emplace_back();
    // One more helper when those on their way cannot take every queued file; a helper leaves
    // once the queue is empty, so a folder whose files come slowly asks again.
    ask = helpers_ < max_helpers_ && tasks_.size() > arriving_helpers_;
    if (ask) {
      ++helpers_;
      ++arriving_helpers_;
    }
  }
  // Outside the lock: the helpers at work must not wait for the hand-over to take their next
  // file.
  if (ask && !crew_.offer([this] { help(); })) {
    std::lock_guard guard(lock_);
    --helpers_;  // the crew is busy with other work: the caller analyses the file itself
    --arriving_helpers_;
  }
}

std::vector<FileScanResult> AnalysisPool::finish() {
  {
    std::unique_lock guard(lock_);
    while (!tasks_.empty()) analyse_next(guard);
    wait_for_helpers(guard);
  }
  if (failure_) std::rethrow_exception(failure_);
  std::vector<FileScanResult> verdicts;
  verdicts.reserve(verdicts_.size());
  for (auto& verdict : verdicts_) verdicts.push_back(std::move(*verdict));
  verdicts_.clear();
  return verdicts;
}

void AnalysisPool::help() {
  std::unique_lock guard(lock_);
  --arriving_helpers_;
  while (!tasks_.empty()) analyse_next(guard);
  guard.unlock();
  // The crew thread keeps nothing of this scan's files while it waits for other work.
  file_access::release_thread_storage();
  guard.lock();
  if (--helpers_ == 0) helpers_left_.notify_all();
}

void AnalysisPool::wait_for_helpers(std::unique_lock<std::mutex>& guard) {
  helpers_left_.wait(guard, [&] { return helpers_ == 0; });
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
