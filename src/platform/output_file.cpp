#include "platform/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/files.h"

namespace platform {
namespace {

Failure os_failure() { return Failure(os_error_text(errno)); }

}  // namespace

Result<OutputFile> OutputFile::create(std::string_view path) {
  auto name = os_path(path);
  if (!name) return Failure(name.error());
  int fd = ::open(name->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return os_failure();
  return OutputFile(fd);
}

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return os_failure();
    }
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
  int result = ::close(fd_.release());
  if (result != 0 && errno != EINTR) return os_failure();
  return {};
}

Result<void> rename_replacing(std::string_view from, std::string_view to) {
  if (std::rename(std::string(from).c_str(), std::string(to).c_str()) != 0) return os_failure();
  return {};
}

Result<void> delete_file(std::string_view path) {
  if (::unlink(std::string(path).c_str()) != 0) return os_failure();
  return {};
}

}  // namespace platform
