#include "platform/resolved_path.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/canonical_path.h"
#include "platform/unique_fd.h"

namespace platform {
namespace {

// The kernel's name for the held file. It is not the canonical path when /proc is missing, when
// the name does not fit, when the file lies outside this process's root, or when it has been
// deleted meanwhile; realpath then answers instead.
std::optional<std::string> kernel_name(int descriptor) {
  char name[PATH_MAX];
  ssize_t length = ::readlink(descriptor_path(descriptor).c_str(), name, sizeof name);
  if (length <= 0 || static_cast<std::size_t>(length) == sizeof name || name[0] != '/')
    return std::nullopt;
  std::string text(name, static_cast<std::size_t>(length));
  if (text.ends_with(" (deleted)")) return std::nullopt;
  return text;
}

}  // namespace

Result<ResolvedPath> ResolvedPath::resolve(std::string_view path) {
  auto name = os_path(path);
  if (!name) return Failure(name.error());
  int descriptor;
  do {
    descriptor = ::open(name->c_str(), O_PATH | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return Failure(os_error_text(errno));
  UniqueFd handle(descriptor);
  if (auto name = kernel_name(handle.get())) return ResolvedPath(std::move(handle), *name);
  auto canonical = canonical_path(path);
  if (!canonical) return Failure(canonical.error());
  return ResolvedPath(std::move(handle), std::move(*canonical));
}

Result<FileInfo> ResolvedPath::info() const { return descriptor_info(handle_.get()); }

Result<ReadOnlyFile> ResolvedPath::open_for_reading() const {
  auto opened = ReadOnlyFile::open(descriptor_path(handle_.get()));
  if (opened || proc_is_mounted()) return opened;
  // Without /proc the held file has no name of its own: its canonical path is opened again,
  // never through a link at its end, and taken only while it still leads to the held file.
  auto reopened = ReadOnlyFile::open_entry(AT_FDCWD, canonical_);
  if (!reopened) return Failure(reopened.error());
  struct stat held {};
  struct stat named {};
  if (::fstat(handle_.get(), &held) != 0 || ::fstat(reopened->descriptor(), &named) != 0) {
    return Failure(os_error_text(errno));
  }
  if (held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
    return Failure(std::string("The file was replaced while it was being opened"));
  }
  return reopened;
}

}  // namespace platform
