// Live Guard: watches one folder and scans every file that arrives or changes in it once it
// has been quiet for the settle time. At most one watch runs at a time.
#pragma once

#include <chrono>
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

// One report of the handler to the worker, on the Live Guard event channel.
struct LiveGuardEvent {
  std::string path;
  // Only a close after writing: a change if the file differs from when it was last looked at.
  bool closed_after_writing = false;

  bool operator==(const LiveGuardEvent&) const = default;
};

// What the worker remembers of each file it scanned in this watch, so that a close after
// writing can tell a change from a file opened and closed unchanged.
class SeenFiles {
 public:
  // Notes a scan of `path`: `before` is its fingerprint read just before the analysis,
  // `file_hash` the analysis's. A path that could not be read then is forgotten.
  void note_scan(const std::string& path, const Result<platform::FileFingerprint>& before,
                 std::optional<std::string> file_hash);

  // Whether a close after writing of `path` tells of a change: a file gone tells of none, one
  // not scanned in this watch always does.
  bool changed_at_close(const std::string& path) const;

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
// after writing.
void watch_event_handler(const platform::WatchReport& report,
                         const platform::Sender<LiveGuardEvent>& events);

// The worker's body; returns when a stop message arrives or either channel closes.
void live_guard_loop(platform::Receiver<LiveGuardEvent> events,
                     platform::Receiver<StopMessage> stops, EmitEvent emit);

}  // namespace scanner
