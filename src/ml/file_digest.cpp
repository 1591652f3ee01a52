#include "ml/file_digest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/files.h"
#include "platform/sha256.h"

namespace ml {
namespace {

struct FileCloser {
  int fd;
  ~FileCloser() { ::close(fd); }
};

}  // namespace

Result<std::string> sha256_file_hex(std::string_view path) {
  int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failure("Open failed: " + platform::os_error_text(errno));
  FileCloser closer{fd};
  // The classifier is hundreds of MiB: one buffer for the whole file keeps memory flat.
  auto buffer = std::make_unique<std::uint8_t[]>(DigestChunkBytes);
  platform::Sha256 digest;
  for (;;) {
    ssize_t got = ::read(fd, buffer.get(), DigestChunkBytes);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Failure("Read failed: " + platform::os_error_text(errno));
    }
    if (got == 0) break;
    digest.update(std::span<const std::uint8_t>(buffer.get(), static_cast<std::size_t>(got)));
  }
  return platform::hex_lower(digest.finish());
}

}  // namespace ml
