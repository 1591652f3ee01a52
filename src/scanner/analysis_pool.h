// File analyses on the process's crew of worker threads, one per core but the caller's, while
// the caller goes on finding files; then the caller analyses beside them. The verdicts come back
// in the order the files were handed over.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/worker_crew.h"
#include "scanner/file_scan_result.h"

namespace scanner {

class AnalysisPool {
 public:
  explicit AnalysisPool(platform::WorkerCrew& crew = platform::WorkerCrew::shared());
  // Files not yet analysed are dropped; the helpers at work are waited for.
  ~AnalysisPool();
  AnalysisPool(const AnalysisPool&) = delete;
  AnalysisPool& operator=(const AnalysisPool&) = delete;

  // Queues `analyse_file` of the path, given by its text (platform::path_text).
  void add(std::string path);

  // Analyses queued files beside the helpers until none is left, then waits for the helpers;
  // the verdicts in the order of `add`. An exception thrown by an analysis is thrown again here.
  std::vector<FileScanResult> finish();

 private:
  struct Task {
    std::size_t index;
    std::string path;
  };

  // A crew thread's part: analyses queued files until none is left, then leaves.
  void help();
  // Takes the next queued file and analyses it, `guard` released meanwhile.
  void analyse_next(std::unique_lock<std::mutex>& guard);
  void wait_for_helpers(std::unique_lock<std::mutex>& guard);

  platform::WorkerCrew& crew_;
  const unsigned max_helpers_;
  std::mutex lock_;
  std::condition_variable helpers_left_;
  std::deque<Task> tasks_;
  std::vector<std::optional<FileScanResult>> verdicts_;
  std::exception_ptr failure_;
  unsigned helpers_ = 0;           // crew threads given to the queue and not yet gone
  unsigned arriving_helpers_ = 0;  // those of them that have not yet taken a file
};

}  // namespace scanner
