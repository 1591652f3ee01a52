// An exclusive advisory lock on a folder, for the processes that replace the files in it.
#pragma once

#include <chrono>
#include <string_view>
#include <utility>

#include "platform/result.h"
#include "platform/unique_fd.h"

namespace platform {

// Held while a file in the folder is read, changed and replaced, so that two such changes
// never overlap and one silently undoes the other. It is flock on the folder itself: no lock
// file appears beside the data, and the system lets go of the lock of a process that is
// killed. Two holders in one process exclude each other as two processes do.
class FolderLock {
 public:
  // Waits until no other holder has the folder's lock, for at most `max_wait`: any process
  // that can open the folder can take its lock, and one that never lets go must not hold up
  // the caller for ever. Then fails: "The data folder is in use by another program".
  static Result<FolderLock> take(std::string_view folder, std::chrono::milliseconds max_wait);
  // The same for a folder already open for reading, which the lock then keeps open.
  static Result<FolderLock> take(UniqueFd folder, std::chrono::milliseconds max_wait);

  // The locked folder, open for reading, for work done relative to it.
  int folder() const { return folder_.get(); }

 private:
  explicit FolderLock(UniqueFd folder) : folder_(std::move(folder)) {}
  UniqueFd folder_;  // closing it lets go of the lock
};

}  // namespace platform
