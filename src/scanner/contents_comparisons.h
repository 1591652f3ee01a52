// The comparisons of files' contents with their last scans that Live Guard's closes after
// writing ask for. They run one at a time on a thread beside the worker of one watch, so that
// hashing a large file holds up neither the events behind its close nor the scans of new files.
// While no thread can be started, they are the asking thread's to run, when it suits it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/side_thread.h"

namespace scanner {

// A comparison a close after writing of `path` asks for.
struct ContentsComparison {
  std::string path;
  std::string scanned_hash;  // the hash of the path's last scan, which its contents must still give
  std::chrono::steady_clock::time_point closed_at;  // the latest close that asked for it
};

// What an ended comparison tells, when it tells of anything.
enum class ComparisonFinding {
  Differ,  // the contents no longer give the scan's hash, or the file can no longer be read
  Gone,    // the path leads nowhere: the file was removed, or moved away with its folder
};

struct EndedComparison {
  ContentsComparison comparison;
  ComparisonFinding finding;
};

// Hashes the file the way the analysis reads it: nothing when its contents still give the
// scan's hash, or when `give_up` was set meanwhile.
std::optional<ComparisonFinding> compare_with_last_scan(const ContentsComparison& comparison,
                                                        const std::atomic<bool>& give_up);

class ContentsComparisons {
 public:
  ContentsComparisons() = default;
  // Gives up the comparison under way after at most one more read of its file, drops those
  // queued, and waits for the thread to end.
  ~ContentsComparisons();
  ContentsComparisons(const ContentsComparisons&) = delete;
  ContentsComparisons& operator=(const ContentsComparisons&) = delete;

  // Queues `comparison`, starting the thread at the first. One still queued for its path takes
  // it in. One under way for its path is followed by one more, however many closes come
  // meanwhile, since the file may have been written where the hash had already read. False,
  // and nothing queued, while no thread can be started (the account is at its process limit):
  // the caller then compares with compare_with_last_scan.
  bool ask(const ContentsComparison& comparison);

  // The comparisons ended since the last call that tell of something, in the order they ended.
  std::vector<EndedComparison> take_findings();

 private:
  // Under lock_: whether the thread runs, starting it if need be.
  bool thread_runs();
  void queue(ContentsComparison comparison);
  void run();

  std::mutex lock_;  // guards queued_ to ending_
  std::condition_variable asked_;
  std::unordered_map<std::string, ContentsComparison> queued_;
  std::deque<std::string> queue_order_;          // the paths queued, the first asked first
  std::optional<std::string> running_;           // the path under way
  std::optional<ContentsComparison> follow_up_;  // asked again while under way
  std::vector<EndedComparison> findings_;
  bool ending_ = false;
  std::atomic<bool> give_up_{false};            // looked at between the reads of a hash
  std::optional<platform::SideThread> thread_;  // started at the first comparison
};

}  // namespace scanner
