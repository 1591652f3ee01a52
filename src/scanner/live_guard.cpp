#include "scanner/live_guard.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/path_names.h"
#include "platform/unicode.h"
#include "scanner/contents_comparisons.h"
#include "scanner/default_folders.h"
#include "scanner/file_analysis.h"

namespace scanner {
namespace {

struct LiveGuardState {
  std::unique_ptr<platform::DirectoryWatcher> watcher;
  platform::Sender<StopMessage> stop_sender;
  std::string folder;
};

// live_guard_state and the lock every Live Guard command holds for its whole run.
std::mutex live_guard_lock;
std::optional<LiveGuardState> live_guard_state;

// Releases the watcher first (its thread ends and the event sender goes with the handler),
// then the stop sender, then the folder text.
void drop_live_guard_state(LiveGuardState state) {
  state.watcher.reset();
  { auto stop_sender = std::move(state.stop_sender); }
  state.folder.clear();
}

void emit_event(const EmitEvent& emit, const std::string& event, const std::string& payload) {
  if (emit) emit(event, payload);  // delivery results are not ours to handle
}

}  // namespace

void SeenFiles::note_scan(const std::string& path, const Result<platform::FileFingerprint>& before,
                          std::optional<std::string> file_hash) {
  if (before) {
    seen_.insert_or_assign(path, Seen{*before, std::move(file_hash)});
  } else {
    seen_.erase(path);  // files gone from the folder hold no memory
  }
}

void SeenFiles::forget(const std::string& path) { seen_.erase(path); }

// Writes through a shared mapping raise no event, so a close after writing is their one sign;
// yet a file opened for writing and closed unchanged must give no scan. The kernel stamps a
// mapped write only at the first write to a clean page, so a file finished after its scan may
// keep its fingerprint: when it does, its contents tell. A scan in the error form never got to
// the contents (too large, unreadable, not a regular file): what it said holds while the size,
// the status and the file stay, so then nothing tells of a change. A file not scanned in this
// watch has nothing to be held against: its times cannot tell a change since the watch began,
// as they come from a coarse clock that may lag the start, and from coarser stamps on some file
// systems. So it counts; an extra scan is the safer error.
CloseFinding SeenFiles::finding_at_close(const std::string& path) const {
  auto now = platform::file_fingerprint(path);
  if (!now) return CloseFinding::NoChange;  // gone again: nothing to scan
  auto last = seen_.find(path);
  if (last == seen_.end() || *now != last->second.fingerprint) return CloseFinding::Change;
  return last->second.file_hash ? CloseFinding::ContentsToCompare : CloseFinding::NoChange;
}

std::optional<std::string> SeenFiles::scanned_hash(const std::string& path) const {
  auto seen = seen_.find(path);
  if (seen == seen_.end()) return std::nullopt;
  return seen->second.file_hash;
}

void write_json(JsonWriter& writer, const NewFileEvent& event) {
  writer.begin_object();
  writer.key("path").string(event.path);
  writer.end_object();
}

void write_json(JsonWriter& writer, const AutoScanEvent& event) {
  writer.begin_object();
  writer.key("path").string(event.path);
  write_file_scan_members(writer, event.result);
  writer.end_object();
}

Result<std::string> start_folder_watch(std::string_view folder, EmitEvent emit) {
  std::lock_guard guard(live_guard_lock);
  if (live_guard_state) {
    return Failure("Live guard is already running — stop it before starting a new one.");
  }
  std::string chosen = platform::path_from_text(platform::trim_white_space(folder));
  if (chosen.empty()) {
    auto fallback = first_existing_default_folder();
    if (!fallback) return Failure("Could not find that folder to watch.");
    chosen = *fallback;
  } else if (!platform::is_existing_folder(chosen)) {
    return Failure("Could not find that folder to watch.");
  }
  std::string folder_text = platform::path_text(chosen);

  auto [event_sender, event_receiver] = platform::make_channel<LiveGuardEvent>();
  auto [stop_sender, stop_receiver] = platform::make_channel<StopMessage>();
  try {
    std::thread([events = std::move(event_receiver), stops = std::move(stop_receiver),
                 emit = std::move(emit)]() mutable {
      SeenFiles seen_files;
      live_guard_loop(std::move(events), std::move(stops), std::move(emit), seen_files);
    }).detach();
  } catch (const std::system_error& failure) {
    // Out of threads: the command fails and both channels go with this frame.
    return Failure("Could not start the Live Guard worker: " +
                   platform::os_error_text(failure.code().value()));
  }

  auto watcher = platform::DirectoryWatcher::create(
      [events = std::move(event_sender)](const platform::WatchReport& report) {
        watch_event_handler(report, events);
      });
  if (!watcher) return Failure("Could not start the file watcher: " + watcher.error());
  if (auto watching = (*watcher)->watch(chosen); !watching) {
    return Failure("Could not watch that folder: " + watching.error());
  }
  live_guard_state = LiveGuardState{std::move(*watcher), std::move(stop_sender), folder_text};
  return folder_text;
}

std::optional<std::string> folder_watch_status() {
  std::lock_guard guard(live_guard_lock);
  if (!live_guard_state) return std::nullopt;
  return live_guard_state->folder;
}

Result<std::string> stop_folder_watch() {
  std::lock_guard guard(live_guard_lock);
  if (!live_guard_state) return Failure("No live guard is currently running.");
  LiveGuardState state = std::move(*live_guard_state);
  live_guard_state.reset();
  state.stop_sender.send(StopMessage{});  // a worker that is gone needs no message
  std::string reply = "Live guard stopped for " + state.folder;
  drop_live_guard_state(std::move(state));
  return reply;
}

void watch_event_handler(const platform::WatchReport& report,
                         const platform::Sender<LiveGuardEvent>& events) {
  using Kind = platform::WatchEventKind;
  if (!report) return;
  const LiveGuardChange change = report->kind == Kind::ClosedAfterWriting
                                     ? LiveGuardChange::ClosedAfterWriting
                                     : LiveGuardChange::Written;
  for (const auto& path : report->paths) {
    if (report->kind == Kind::Remove) {
      events.send({path, LiveGuardChange::Gone});
      continue;
    }
    // Links are followed, so what remains a link is one that leads nowhere and fails here, as
    // does a rename's old name or a file removed since. A FIFO or socket goes on: the analysis
    // refuses it without opening it.
    auto info = platform::file_info(path);
    if (!info) {
      events.send({path, LiveGuardChange::Gone});
    } else if (info->kind != platform::FileKind::Folder) {
      events.send({path, change});
    }
  }
}

void live_guard_loop(platform::Receiver<LiveGuardEvent> events,
                     platform::Receiver<StopMessage> stops, EmitEvent emit, SeenFiles& seen_files) {
  using Clock = std::chrono::steady_clock;
  std::unordered_map<std::string, Clock::time_point> pending_files;
  // Ends with the loop, giving up the comparison under way, however the loop ends.
  ContentsComparisons comparisons;
  // The comparisons left to this thread while no thread can be started. Each waits until its
  // file has been quiet for the settle time, as a written file does, so that a burst of closes
  // gives one comparison, and none holds up a scan for longer than one hash.
  std::unordered_map<std::string, ContentsComparison> comparisons_here;
  auto take = [&](const LiveGuardEvent& event) {
    switch (event.change) {
      case LiveGuardChange::Gone:
        // A pending file stays: its scan reports that it vanished.
        seen_files.forget(event.path);
        comparisons_here.erase(event.path);
        return;
      case LiveGuardChange::ClosedAfterWriting: {
        // A close while the file waits ends its writing like any event: the settle time counts
        // from the close.
        if (pending_files.contains(event.path)) break;
        if (auto waiting = comparisons_here.find(event.path); waiting != comparisons_here.end()) {
          waiting->second.closed_at = Clock::now();
          return;
        }
        switch (seen_files.finding_at_close(event.path)) {
          case CloseFinding::NoChange:
            return;
          case CloseFinding::Change:
            break;
          case CloseFinding::ContentsToCompare: {
            ContentsComparison comparison{event.path, *seen_files.scanned_hash(event.path),
                                          Clock::now()};
            if (!comparisons.ask(comparison)) {
              comparisons_here.emplace(event.path, std::move(comparison));
            }
            return;
          }
        }
        break;
      }
      case LiveGuardChange::Written:
        comparisons_here.erase(event.path);  // its scan tells
        break;
    }
    pending_files[event.path] = Clock::now();
  };
  auto take_finding = [&](ContentsComparison compared, ComparisonFinding finding) {
    // A file scanned again or forgotten since its comparison was asked for tells of nothing.
    if (seen_files.scanned_hash(compared.path) != compared.scanned_hash) return;
    if (finding == ComparisonFinding::Gone) {
      seen_files.forget(compared.path);  // as a file reported removed is
    } else {
      // It settles from its latest close, so the hash's time counts towards it.
      pending_files.try_emplace(std::move(compared.path), compared.closed_at);
    }
  };
  auto scan = [&](const std::string& path) {
    std::string text = platform::path_text(path);
    emit_event(emit, "new-file-detected", to_compact_json(NewFileEvent{text}));
    auto before = platform::file_fingerprint(path);
    FileScanResult result = analyse_file(text);
    seen_files.note_scan(path, before, result.file_hash);
    emit_event(emit, "auto-scan-result", to_compact_json(AutoScanEvent{text, std::move(result)}));
  };
  // The comparison here whose file has been quiet longest, once it has settled.
  auto settled_comparison_here = [&](Clock::time_point now) {
    auto oldest = std::ranges::min_element(
        comparisons_here, {}, [](const auto& waiting) { return waiting.second.closed_at; });
    if (oldest == comparisons_here.end() || now - oldest->second.closed_at < LiveGuardSettleTime)
      return comparisons_here.end();
    return oldest;
  };
  const std::atomic<bool> never_given_up{false};  // a stop is looked at between comparisons
  for (;;) {
    LiveGuardEvent event;
    const bool comparison_due = settled_comparison_here(Clock::now()) != comparisons_here.end();
    auto status = events.receive_for(
        comparison_due ? Clock::duration::zero() : Clock::duration(LiveGuardReceiveTimeout), event);
    if (status == platform::ReceiveStatus::Closed) return;
    if (status == platform::ReceiveStatus::Received) {
      take(event);
      while (events.try_receive(event) == platform::ReceiveStatus::Received) take(event);
    }
    StopMessage stop;
    if (stops.try_receive(stop) != platform::ReceiveStatus::TimedOut) return;
    for (auto& [compared, finding] : comparisons.take_findings()) {
      take_finding(std::move(compared), finding);
    }

    auto now = Clock::now();
    std::vector<std::string> ready_batch;
    for (const auto& [pending, since] : pending_files) {
      if (now - since >= LiveGuardSettleTime) ready_batch.push_back(pending);
    }
    for (auto& ready : ready_batch) {
      pending_files.erase(ready);
      scan(ready);
    }

    // One comparison here a round, after the scans that were due, so that a file that is
    // ready waits for one hash at most; a file found changed is scanned at once, as it has
    // settled already.
    if (auto settled = settled_comparison_here(Clock::now()); settled != comparisons_here.end()) {
      ContentsComparison compared = std::move(settled->second);
      comparisons_here.erase(settled);
      if (auto finding = compare_with_last_scan(compared, never_given_up)) {
        const std::string path = compared.path;
        take_finding(std::move(compared), *finding);
        if (pending_files.erase(path) != 0) scan(path);
      }
    }
  }
}

}  // namespace scanner
