#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>

#include "platform/files.h"

namespace platform {

Result<FolderLock> FolderLock::take(std::string_view folder, std::chrono::milliseconds max_wait) {
  UniqueFd fd(::open(std::string(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.is_open()) return Failure(os_error_text(errno));
  return take(std::move(fd), max_wait);
}

Result<FolderLock> FolderLock::take(UniqueFd fd, std::chrono::milliseconds max_wait) {
  // Asked again and again without waiting in flock, which no time bound can end; the pauses
  // grow to a small bound, so that a lock let go of is taken soon.
  constexpr std::chrono::milliseconds LongestPause{10};
  const auto deadline = std::chrono::steady_clock::now() + max_wait;
  std::chrono::milliseconds pause{1};
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return Failure(os_error_text(errno));
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return Failure("The data folder is in use by another program");
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, LongestPause);
  }
  return FolderLock(std::move(fd));
}

}  // namespace platform
