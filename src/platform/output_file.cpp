/*
 * Creates files relative to a folder descriptor, writes, flushes and closes them through
 * OutputFile, and renames and deletes entries relative to the same descriptor. Every name passes
 * through os_path first, so a name holding a NUL byte fails before any system call. The path forms
 * use AT_FDCWD, so a relative path starts at the current folder. Each failure carries the text of
 * errno.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files.h"

namespace platform {
namespace {

Failure os_failure() { return Failure(os_error_text(errno)); }

}  // namespace

Result<OutputFile> OutputFile::create_in(int folder, std::string_view name) {
  auto os_name = os_path(name);
  if (!os_name) return Failure(os_name.error());
  int fd;
  do {
    // Retried while a signal interrupts the open. O_NONBLOCK keeps a FIFO at the name from
    // blocking the open, and the 0666 mode is narrowed by the umask.
    fd = ::openat(folder, os_name->c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return os_failure();
  return OutputFile(fd);
}

Result<OutputFile> OutputFile::create(std::string_view path) { return create_in(AT_FDCWD, path); }

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return os_failure();
    }
    // A short write leaves the rest for the next pass.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Result<void> OutputFile::write(std::string_view bytes) {
  if (!fd_.is_open()) return Failure(os_error_text(EBADF));
  return write_all(fd_.get(), bytes);
}

Result<void> OutputFile::sync() {
  if (!fd_.is_open()) return Failure(os_error_text(EBADF));
  if (::fsync(fd_.get()) != 0) return os_failure();
  return {};
}

Result<void> OutputFile::close() {
  if (!fd_.is_open()) return Failure(os_error_text(EBADF));
  // The descriptor is released before closing, so the UniqueFd never closes the same number again;
  // EINTR counts as success.
  int result = ::close(fd_.release());
  if (result != 0 && errno != EINTR) return os_failure();
  return {};
}

Result<void> rename_in(int folder, std::string_view from, std::string_view to) {
  auto os_from = os_path(from);
  if (!os_from) return Failure(os_from.error());
  auto os_to = os_path(to);
  if (!os_to) return Failure(os_to.error());
  // Both names are taken in the one folder, so the move never leaves it.
  if (::renameat(folder, os_from->c_str(), folder, os_to->c_str()) != 0) return os_failure();
  return {};
}

Result<void> delete_in(int folder, std::string_view name) {
  auto os_name = os_path(name);
  if (!os_name) return Failure(os_name.error());
  if (::unlinkat(folder, os_name->c_str(), 0) != 0) return os_failure();
  return {};
}

Result<void> delete_file(std::string_view path) { return delete_in(AT_FDCWD, path); }

}  // namespace platform
