// Live Guard: watches one folder and scans every file that arrives or changes in it once it
// has been quiet for the settle time. At most one watch runs at a time.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/event_sink.h"
#include "ipc/json_writer.h"
#include "platform/channel.h"
#include "platform/directory_watcher.h"
#include "platform/result.h"
#include "scanner/file_scan_result.h"

namespace scanner {

constexpr std::chrono::milliseconds LiveGuardReceiveTimeout{200};
constexpr std::chrono::milliseconds LiveGuardSettleTime{1200};

struct StopMessage {};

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

// Runs on the watcher thread: forwards the paths of files that were created or changed.
void watch_event_handler(const platform::WatchReport& report,
                         const platform::Sender<std::string>& events);

// The worker's body; returns when a stop message arrives or either channel closes.
void live_guard_loop(platform::Receiver<std::string> events, platform::Receiver<StopMessage> stops,
                     EmitEvent emit);

}  // namespace scanner
