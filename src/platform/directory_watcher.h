// A directory-change watcher: one folder, its direct entries only, read on a thread of the
// watcher's own. Destroying the watcher stops the watch, joins the thread and releases the
// handler.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/result.h"

namespace platform {

enum class WatchEventKind { Create, Modify, Remove };

struct WatchEvent {
  WatchEventKind kind;
  std::vector<std::string> paths;
};

// An event, or the text of an error the watch ran into (for example lost events).
using WatchReport = Result<WatchEvent>;

// Called on the watcher thread, one report at a time.
using WatchHandler = std::function<void(const WatchReport& report)>;

class DirectoryWatcher {
 public:
  // Starts the watcher thread; nothing is watched until watch() succeeds.
  static Result<std::unique_ptr<DirectoryWatcher>> create(WatchHandler handler);

  DirectoryWatcher(const DirectoryWatcher&) = delete;
  DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;
  ~DirectoryWatcher();

  // Watches one folder, not its sub-folders; may be called again for further folders.
  Result<void> watch(std::string_view folder);

 private:
  DirectoryWatcher(int notify_fd, int wake_fd, WatchHandler handler);
  void run();
  void report_buffer(const char* data, std::size_t size);

  int notify_fd_;
  int wake_fd_;
  WatchHandler handler_;
  std::mutex folders_lock_;
  std::map<int, std::string> folders_;  // the watched folder of each watch descriptor
  std::thread thread_;
};

}  // namespace platform
