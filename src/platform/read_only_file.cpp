/*
 * Files are opened for reading without blocking, and each object owns its descriptor, which a move
 * hands on and leaves -1 behind. Every read goes through count_read, which retries interrupted
 * calls and takes a broken pipe as the end of data. read_rest builds on read() with a cap checked
 * against fstat's size and again against what arrives. path_to_open_file gives the descriptor's
 * /proc name only once stat through it reaches the same device and inode.
 */
#include "platform/read_only_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/unique_fd.h"

namespace platform {

namespace {

Result<int> open_without_blocking(int folder, std::string_view path, int flags) {
  auto name = os_path(path);
  if (!name) return Failure(name.error());
  int descriptor;
  do {
    // O_NONBLOCK keeps an open of a FIFO without a writer from waiting; the caller's flags,
    // O_NOFOLLOW say, join the fixed read-only ones.
    descriptor = ::openat(folder, name->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | flags);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return Failure(os_error_text(errno));
  return descriptor;
}

// What one read request gave: a broken pipe counts as the end of data.
template <typename ReadCall>
Result<std::size_t> count_read(ReadCall&& read_call) {
  for (;;) {
    ssize_t count = read_call();
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno == EINTR) continue;
    if (errno == EPIPE) return 0;
    return Failure(os_error_text(errno));
  }
}

}  // namespace

Result<ReadOnlyFile> ReadOnlyFile::open(std::string_view path) {
  auto descriptor = open_without_blocking(AT_FDCWD, path, 0);
  if (!descriptor) return Failure(descriptor.error());
  return ReadOnlyFile(*descriptor);
}

Result<ReadOnlyFile> ReadOnlyFile::open_entry(int folder, std::string_view name) {
  auto descriptor = open_without_blocking(folder, name, O_NOFOLLOW);
  if (!descriptor) return Failure(descriptor.error());
  return ReadOnlyFile(*descriptor);
}

// The source is left at -1, so its destructor closes nothing.
ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  // A self-move is skipped, as closing first would lose the descriptor.
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

Result<FileInfo> ReadOnlyFile::info() const { return descriptor_info(descriptor_); }

Result<std::size_t> ReadOnlyFile::read(std::span<char> buffer) {
  return count_read([&] { return ::read(descriptor_, buffer.data(), buffer.size()); });
}

Result<std::size_t> ReadOnlyFile::read_at(std::span<char> buffer, std::uint64_t offset) const {
  return count_read([&] {
    return ::pread(descriptor_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
  });
}

Result<std::string> ReadOnlyFile::read_rest(std::uint64_t max_bytes) {
  auto too_large = [max_bytes] {
    return Failure("File larger than " + std::to_string(max_bytes) + " bytes");
  };
  auto info = this->info();
  if (!info) return Failure(info.error());
  // The size fstat reports refuses an oversized file before any read; one that reports less, or
  // grows, is caught by the check in the loop.
  if (info->size > max_bytes) return too_large();
  std::string contents;
  contents.reserve(static_cast<std::size_t>(info->size));
  char buffer[65536];
  for (;;) {
    auto count = read(buffer);
    if (!count) return Failure(count.error());
    if (*count == 0) return contents;
    // Checked before appending, so contents never exceed max_bytes: with a limit of 100 and 80
    // bytes held, a read of 30 fails rather than keeping 110.
    if (contents.size() + *count > max_bytes) return too_large();
    contents.append(buffer, *count);
  }
}

bool proc_is_mounted() {
  struct statfs mounted {};
  return ::statfs("/proc", &mounted) == 0 && mounted.f_type == PROC_SUPER_MAGIC;
}

Result<std::string> path_to_open_file(const ReadOnlyFile& file) {
  std::string path = descriptor_path(file.descriptor());
  struct stat open_file {};
  struct stat named {};
  if (::fstat(file.descriptor(), &open_file) != 0) return Failure(os_error_text(errno));
  if (::stat(path.c_str(), &named) != 0) {
    // errno is saved before proc_is_mounted's statfs can overwrite it.
    const int error = errno;
    return Failure("The open file cannot be reached through /proc: " +
                   (proc_is_mounted() ? os_error_text(error) : "/proc is not mounted"));
  }
  // Whatever is mounted at /proc instead of the kernel's own leads elsewhere.
  if (named.st_dev != open_file.st_dev || named.st_ino != open_file.st_ino) {
    return Failure(std::string("The open file cannot be reached through /proc"));
  }
  return path;
}

}  // namespace platform
