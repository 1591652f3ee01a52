#include "platform/archive_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace platform {
namespace {

constexpr std::size_t ReadBlockBytes = 10240;

Failure reader_failure(archive* handle) {
  const char* text = archive_error_string(handle);
  return Failure(text != nullptr ? text : "unknown archive error");
}

}  // namespace

void ArchiveReader::ArchiveDeleter::operator()(archive* handle) const { archive_read_free(handle); }

Result<ArchiveReader> ArchiveReader::open_file(std::string_view path) {
  int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failure(os_error_text(errno));
  UniqueFd owned_fd(fd);
  std::unique_ptr<archive, ArchiveDeleter> handle(archive_read_new());
  if (!handle) return Failure(os_error_text(ENOMEM));
  archive_read_support_filter_gzip(handle.get());
  archive_read_support_format_tar(handle.get());
  archive_read_support_format_zip(handle.get());
  return ArchiveReader(std::move(owned_fd), std::move(handle));
}

Result<void> ArchiveReader::read_directory() {
  if (archive_read_open_fd(archive_.get(), fd_.get(), ReadBlockBytes) != ARCHIVE_OK) {
    return reader_failure(archive_.get());
  }
  return {};
}

Result<std::optional<ArchiveEntry>> ArchiveReader::next_entry() {
  archive_entry* entry = nullptr;
  int status = archive_read_next_header(archive_.get(), &entry);
  if (status == ARCHIVE_EOF) return std::optional<ArchiveEntry>();
  // A warning (such as an unconvertible name) still gives a usable entry.
  if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return reader_failure(archive_.get());
  const char* name = archive_entry_pathname(entry);
  std::string entry_name = name != nullptr ? name : "";
  // Nothing here supplies a passphrase, so an encrypted entry can never be read.
  if (archive_entry_is_encrypted(entry)) {
    return Failure("Encrypted entry is not supported: " + entry_name);
  }
  bool is_regular = archive_entry_filetype(entry) == AE_IFREG &&
                    archive_entry_hardlink(entry) == nullptr &&
                    archive_entry_symlink(entry) == nullptr;
  return std::optional<ArchiveEntry>(ArchiveEntry{std::move(entry_name), is_regular});
}

Result<std::size_t> ArchiveReader::read(std::span<char> buffer) {
  la_ssize_t count = archive_read_data(archive_.get(), buffer.data(), buffer.size());
  if (count < 0) return reader_failure(archive_.get());
  return static_cast<std::size_t>(count);
}

}  // namespace platform
