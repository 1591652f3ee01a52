/*
 * Fingerprints the file at a path by stat, following links, and turns its modification and
 * status-change stamps into system-clock times; a path the system cannot take or a failed stat
 * gives the OS error text.
 */
#include "platform/file_fingerprint.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "platform/files.h"

namespace platform {
namespace {

// Adds whole seconds and nanoseconds before the cast, so 2 s and 500 ns becomes 2.0000005 s
// wherever FileTime's duration is that fine.
FileTime file_time(const timespec& stamp) {
  return FileTime(std::chrono::duration_cast<FileTime::duration>(
      std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
}

}  // namespace

Result<FileFingerprint> file_fingerprint(std::string_view path) {
  auto name = os_path(path);
  if (!name) return Failure(name.error());
  struct stat st {};
  if (::stat(name->c_str(), &st) != 0) return Failure(os_error_text(errno));
  return FileFingerprint{
      static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
      static_cast<std::uint64_t>(st.st_size), file_time(st.st_mtim), file_time(st.st_ctim)};
}

}  // namespace platform
