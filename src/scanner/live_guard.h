// Live Guard: watches one folder and scans every file that arrives or changes in it once it
// has been quiet for the settle time. At most one watch runs at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ipc/event_sink.h"
#include "ipc/json_writer.h"
#include "platform/channel.h"
#include "platform/directory_watcher.h"
#include "platform/file_fingerprint.h"
#include "platform/result.h"
#include "scanner/file_scan_result.h"

namespace scanner {

constexpr std::chrono::milliseconds LiveGuardReceiveTimeout{200};
constexpr std::chrono::milliseconds LiveGuardSettleTime{1200};

struct StopMessage {};

// What a report to the worker tells of its path.
enum class LiveGuardChange {
  Written,             // created or changed: scanned once it settles
  ClosedAfterWriting,  // a change only if the file differs from its last scan
  Gone,                // removed or moved away: forgotten, and nothing to scan
};

// One report of the handler to the worker, on the Live Guard event channel.
struct LiveGuardEvent {
  std::string path;
  LiveGuardChange change = LiveGuardChange::Written;

  bool operator==(const LiveGuardEvent&) const = default;
};

// What a close after writing of a file tells by its fingerprint.
enum class CloseFinding {
  NoChange,           // the file is gone, or unchanged since a scan in the error form
  Change,             // not scanned in this watch, or its fingerprint changed
  ContentsToCompare,  // unchanged since a scan with a hash: a change if the contents differ
};

// What the worker remembers of each file it scanned in this watch, so that a close after
// writing can tell a change from a file opened and closed unchanged.
class SeenFiles {
 public:
  // Notes a scan of `path`: `before` is its fingerprint read just before the analysis,
  // `file_hash` the analysis's. A path that could not be read then is forgotten.
  void note_scan(const std::string& path, const Result<platform::FileFingerprint>& before,
                 std::optional<std::string> file_hash);

  // What a close after writing of `path` tells, without reading the file.
  CloseFinding finding_at_close(const std::string& path) const;

  // The hash of the last scan of `path`; nothing when it is not remembered or its scan gave the
  // error form.
  std::optional<std::string> scanned_hash(const std::string& path) const;

  // Forgets a file removed or moved out of the folder, so that files that came and went hold
  // no memory however long the watch runs.
  void forget(const std::string& path);

  // How many files are remembered.
  std::size_t size() const { return seen_.size(); }

 private:
  struct Seen {
    platform::FileFingerprint fingerprint;
    std::optional<std::string> file_hash;  // none when the scan gave the error form
  };
  std::unordered_map<std::string, Seen> seen_;
};

// Event "new-file-detected".
struct NewFileEvent {
  std::string path;
};
void write_json(JsonWriter& writer, const NewFileEvent& event);

// Event "auto-scan-result": the path, then the verdict's members.
struct AutoScanEvent {
  std::string path;
  FileScanResult result;
};
void write_json(JsonWriter& writer, const AutoScanEvent& event);

// `folder` is a path text (platform::path_text); a blank one means the first existing default
// folder. Returns the watched folder's path text.
Result<std::string> start_folder_watch(std::string_view folder, EmitEvent emit);

// The watched folder, or nothing when no watch runs.
std::optional<std::string> folder_watch_status();

// Returns "Live guard stopped for {folder}".
Result<std::string> stop_folder_watch();

// Runs on the watcher thread: forwards the paths of files that were created, changed, or closed
// after writing, and as gone those removed and those that can no longer be read.
void watch_event_handler(const platform::WatchReport& report,
                         const platform::Sender<LiveGuardEvent>& events);

// The worker's body; returns when a stop message arrives or either channel closes, once the
// thread that compares contents for it has ended. What it remembers of the files it scanned is
// kept in `seen_files`, to be looked at once it returns.
void live_guard_loop(platform::Receiver<LiveGuardEvent> events,
                     platform::Receiver<StopMessage> stops, EmitEvent emit, SeenFiles& seen_files);

}  // namespace scanner
