#include "scanner/contents_comparisons.h"

#include <system_error>
#include <utility>

#include "file_access/file_hash.h"
#include "file_access/file_head.h"
#include "file_access/path_policy.h"
#include "platform/path_names.h"

namespace scanner {
namespace {

enum class Contents { Same, Differ, GivenUp };

// Hashes the file the way the analysis reads it. One that can no longer be read differs: its
// scan reports why.
Contents compare_contents(const ContentsComparison& comparison, const std::atomic<bool>& give_up) {
  auto file = file_access::resolve_scan_path(platform::path_text(comparison.path));
  if (!file) return Contents::Differ;
  auto info = file->info();
  if (!info) return Contents::Differ;
  auto head = file_access::read_file_head(*file, *info);
  if (!head) return Contents::Differ;
  auto hash = file_access::whole_file_sha256(*head, give_up);
  if (!hash) return Contents::GivenUp;
  return *hash == comparison.scanned_hash ? Contents::Same : Contents::Differ;
}

}  // namespace

ContentsComparisons::~ContentsComparisons() {
  {
    std::lock_guard guard(lock_);
    ending_ = true;
  }
  give_up_.store(true, std::memory_order_relaxed);
  asked_.notify_all();
  thread_.reset();
}

void ContentsComparisons::ask(ContentsComparison comparison) {
  {
    std::lock_guard guard(lock_);
    if (thread_runs()) {
      if (running_ == comparison.path) {
        follow_up_ = std::move(comparison);
      } else {
        queue(std::move(comparison));
      }
      return;
    }
  }
  // Nothing else compares meanwhile, so the caller holds no lock while it hashes.
  if (compare_contents(comparison, give_up_) == Contents::Differ) {
    std::lock_guard guard(lock_);
    differing_.push_back(std::move(comparison));
  }
}

std::vector<ContentsComparison> ContentsComparisons::take_differing() {
  std::lock_guard guard(lock_);
  return std::exchange(differing_, {});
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
    const Contents contents = compare_contents(comparison, give_up_);
    guard.lock();
    running_.reset();
    if (contents == Contents::GivenUp) return;
    if (contents == Contents::Differ) differing_.push_back(std::move(comparison));
    if (follow_up_) queue(*std::exchange(follow_up_, std::nullopt));
  }
}

}  // namespace scanner
