// File analyses on worker threads, one per core but the caller's and started beside it, while
// the caller goes on finding files; then the caller analyses beside them. The verdicts come back in
// the order the files were handed over.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/side_thread.h"
#include "scanner/file_scan_result.h"

namespace scanner {

class AnalysisPool {
 public:
  AnalysisPool();
  // Files not yet analysed are dropped; the workers are waited for.
  ~AnalysisPool();
  AnalysisPool(const AnalysisPool&) = delete;
  AnalysisPool& operator=(const AnalysisPool&) = delete;

  // Queues `analyse_file` of the path, given by its text (platform::path_text).
  void add(std::string path);

  // Analyses queued files beside the workers until none is left, then waits for the workers;
  // the verdicts in the order of `add`. An exception thrown by an analysis is thrown again here.
  std::vector<FileScanResult> finish();

 private:
  struct Task {
    std::size_t index;
    std::string path;
  };

  void work();
  // Takes the next queued file and analyses it, `guard` released meanwhile.
  void analyse_next(std::unique_lock<std::mutex>& guard);
  void stop_workers(bool drop_queued);

  const unsigned max_workers_;
  std::mutex lock_;
  std::condition_variable queued_;
  std::deque<Task> tasks_;
  std::vector<std::optional<FileScanResult>> verdicts_;
  std::exception_ptr failure_;
  unsigned idle_workers_ = 0;
  bool closing_ = false;
  std::deque<platform::SideThread> workers_;
};

}  // namespace scanner
