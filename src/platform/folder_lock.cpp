#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <string>

#include "platform/files.h"

namespace platform {

Result<FolderLock> FolderLock::take(std::string_view folder) {
  UniqueFd fd(::open(std::string(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.is_open()) return Failure(os_error_text(errno));
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return Failure(os_error_text(errno));
  }
  return FolderLock(std::move(fd));
}

}  // namespace platform
