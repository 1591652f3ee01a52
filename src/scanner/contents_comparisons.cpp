#include "scanner/contents_comparisons.h"

#include <system_error>
#include <utility>

#include "file_access/file_hash.h"
#include "file_access/file_head.h"
#include "file_access/path_policy.h"
#include "platform/files.h"
#include "platform/path_names.h"

namespace scanner {

// A file that can no longer be read differs: its scan reports why. One whose path now leads
// nowhere is gone, whether it was removed or its folder moved away after the close: a scan
// would only report that it is not there.
std::optional<ComparisonFinding> compare_with_last_scan(const ContentsComparison& comparison,
                                                        const std::atomic<bool>& give_up) {
  auto file = file_access::resolve_scan_path(platform::path_text(comparison.path));
  if (!file) {
    return platform::leads_nowhere(comparison.path) ? ComparisonFinding::Gone
                                                    : ComparisonFinding::Differ;
  }
  auto info = file->info();
  if (!info) return ComparisonFinding::Differ;
  auto head = file_access::read_file_head(*file, *info);
  if (!head) return ComparisonFinding::Differ;
  auto hash = file_access::whole_file_sha256(*head, give_up);
  if (!hash || *hash == comparison.scanned_hash) return std::nullopt;
  return ComparisonFinding::Differ;
}

ContentsComparisons::~ContentsComparisons() {
  {
    std::lock_guard guard(lock_);
    ending_ = true;
  }
  give_up_.store(true, std::memory_order_relaxed);
  asked_.notify_all();
  thread_.reset();
}

bool ContentsComparisons::ask(const ContentsComparison& comparison) {
  std::lock_guard guard(lock_);
  if (!thread_runs()) return false;
  if (running_ == comparison.path) {
    follow_up_ = comparison;
  } else {
    queue(comparison);
  }
  return true;
}

std::vector<EndedComparison> ContentsComparisons::take_findings() {
  std::lock_guard guard(lock_);
  return std::exchange(findings_, {});
}

bool ContentsComparisons::thread_runs() {
  if (thread_) return true;
  try {
    thread_.emplace([this] { run(); });
  } catch (const std::system_error&) {
    return false;  // a later comparison tries again
  }
  return true;
}

void ContentsComparisons::queue(ContentsComparison comparison) {
  std::string path = comparison.path;
  if (queued_.insert_or_assign(path, std::move(comparison)).second) {
    queue_order_.push_back(std::move(path));
  }
  asked_.notify_one();
}

void ContentsComparisons::run() {
  std::unique_lock guard(lock_);
  for (;;) {
    asked_.wait(guard, [this] { return ending_ || !queue_order_.empty(); });
    if (ending_) return;
    ContentsComparison comparison = std::move(queued_.extract(queue_order_.front()).mapped());
    queue_order_.pop_front();
    running_ = comparison.path;
    guard.unlock();
    const auto finding = compare_with_last_scan(comparison, give_up_);
    guard.lock();
    running_.reset();
    if (ending_) return;  // what was under way, given up or not, is no longer wanted
    if (finding) findings_.push_back({std::move(comparison), *finding});
    if (follow_up_) queue(*std::exchange(follow_up_, std::nullopt));
  }
}

}  // namespace scanner
