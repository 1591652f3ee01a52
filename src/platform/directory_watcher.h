// A directory-change watcher: one folder, its direct entries only, read on a thread of the
// watcher's own. Destroying the watcher stops the watch, joins the thread and releases the
// handler.
//
// A watch follows the folder's path, not the folder: when the folder is deleted or moved
// away, its changes are no longer reported (they no longer happen at the path), and when a
// folder appears at the path again, that folder is watched and its entries are reported as
// created. When the system drops changes because too many came at once, every entry of the
// folder is reported as modified, so that none is missed.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/result.h"
#include "platform/unique_fd.h"

namespace platform {

enum class WatchEventKind {
  Create,
  Modify,
  Remove,
  // A file open for writing was closed; a change only if the file differs from when it was
  // last looked at.
  ClosedAfterWriting,
};

struct WatchEvent {
  WatchEventKind kind;
  std::vector<std::string> paths;
};

// An event, or the text of an error the watch ran into.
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

  // Watches one folder, not its sub-folders; may be called again for further folders. The
  // folder must exist now.
  Result<void> watch(std::string_view folder);

 private:
  struct WatchedFolder {
    std::string path;     // as the caller named it: every reported path starts with it
    int descriptor = -1;  // the folder's watch, or -1 while no folder is at the path
    dev_t device = 0;     // which folder the watch is on
    ino_t inode = 0;
  };
  struct PendingChange {
    std::size_t folder;
    WatchEventKind kind;
    std::string name;
  };
  // What the watcher thread still has to do once the folders' queue is drained.
  struct FollowUp {
    bool recheck_paths = false;  // a watched path may name another folder, or none
    bool lost_changes = false;   // the system dropped changes
  };

  DirectoryWatcher(UniqueFd entries_fd, UniqueFd paths_fd, UniqueFd wake_fd, WatchHandler handler);
  void run();
  void note_ancestor_changes(const char* data, std::size_t size, FollowUp& follow_up);
  void take_entry_changes(const char* data, std::size_t size, FollowUp& follow_up,
                          std::vector<WatchEvent>& reports);
  void follow_paths(bool list_everything, std::vector<WatchEvent>& reports);
  Result<void> watch_folder_at_path(WatchedFolder& folder);
  void release_folder_watch(WatchedFolder& folder);
  bool still_at_path(const WatchedFolder& folder) const;
  void watch_ancestors();

  UniqueFd entries_fd_;  // the folders' own watches
  UniqueFd paths_fd_;    // watches on the folders' ancestors, which tell when a path may change
  UniqueFd wake_fd_;
  WatchHandler handler_;
  std::mutex lock_;  // guards what follows; never held while the handler runs
  std::vector<WatchedFolder> folders_;
  std::set<int> ancestor_watches_;
  std::set<std::string, std::less<>> path_components_;  // every name on the watched paths
  std::thread thread_;
};

}  // namespace platform
