// File analyses on worker threads, one per core, while the caller goes on finding files; the
// verdicts come back in the order the files were handed over.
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

#include "scanner/file_scan_result.h"

namespace scanner {

class AnalysisPool {
 public:
  AnalysisPool();
  // Files not yet analysed are dropped; the workers are waited for.
  ~AnalysisPool();
  AnalysisPool(const AnalysisPool&) = delete;
  AnalysisPool& operator=(const AnalysisPool&) = delete;

  // Queues `analyse_file` of the path, given by its own bytes.
  void add(std::string path);

  // Waits for every queued analysis; the verdicts in the order of `add`. An exception thrown
  // by an analysis is thrown again here.
  std::vector<FileScanResult> finish();

 private:
  struct Task {
    std::size_t index;
    std::string path;
  };

  void work();
  void stop_workers(bool drop_queued);

  const unsigned max_workers_;
  std::mutex lock_;
  std::condition_variable queued_;
  std::deque<Task> tasks_;
  std::vector<std::optional<FileScanResult>> verdicts_;
  std::exception_ptr failure_;
  unsigned idle_workers_ = 0;
  bool closing_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace scanner
