#include "platform/archive_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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

Result<ArchiveReader> ArchiveReader::open(const ReadOnlyFile& file) {
  // The copy shares the file's position, which whoever read the file before left at its end.
  UniqueFd owned_fd(::fcntl(file.descriptor(), F_DUPFD_CLOEXEC, 0));
  if (!owned_fd.is_open() || ::lseek(owned_fd.get(), 0, SEEK_SET) != 0) {
    return Failure(os_error_text(errno));
  }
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
  block_ = {};
  entry_size_ = archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0
                    ? static_cast<std::uint64_t>(archive_entry_size(entry))
                    : 0;
  position_ = 0;
  hole_ = 0;
  at_end_ = false;
  data_failure_.reset();
  // Asking for the first block is what opens the entry's data, so that an entry the reader
  // cannot decompress fails here and not only when it is the one wanted.
  if (auto first = next_block(); !first) return Failure(first.error());
  bool is_regular = archive_entry_filetype(entry) == AE_IFREG &&
                    archive_entry_hardlink(entry) == nullptr &&
                    archive_entry_symlink(entry) == nullptr;
  return std::optional<ArchiveEntry>(ArchiveEntry{std::move(entry_name), is_regular});
}

Result<void> ArchiveReader::next_block() {
  const void* data = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  int status = archive_read_data_block(archive_.get(), &data, &size, &offset);
  if (status == ARCHIVE_EOF) {
    at_end_ = true;
    // A sparse entry may end in a gap that no block reports.
    hole_ = entry_size_ > position_ ? entry_size_ - position_ : 0;
    return {};
  }
  // The zip reader reports a size or checksum mismatch as a warning, with the entry's last
  // block.
  if (status == ARCHIVE_WARN) {
    data_failure_ = reader_failure(archive_.get()).error();
    at_end_ = true;
  } else if (status != ARCHIVE_OK) {
    return reader_failure(archive_.get());
  }
  auto block_start = static_cast<std::uint64_t>(offset);
  hole_ = block_start > position_ ? block_start - position_ : 0;
  block_ = std::string_view(static_cast<const char*>(data), size);
  return {};
}

Result<std::size_t> ArchiveReader::read(std::span<char> buffer) {
  while (hole_ == 0 && block_.empty()) {
    if (data_failure_) return Failure(*data_failure_);
    if (at_end_ || buffer.empty()) return 0;
    if (auto fetched = next_block(); !fetched) return Failure(fetched.error());
  }
  std::size_t count;
  if (hole_ > 0) {
    count = static_cast<std::size_t>(std::min<std::uint64_t>(hole_, buffer.size()));
    std::fill_n(buffer.data(), count, '\0');
    hole_ -= count;
  } else {
    count = std::min(block_.size(), buffer.size());
    std::copy_n(block_.data(), count, buffer.data());
    block_.remove_prefix(count);
  }
  position_ += count;
  return count;
}

}  // namespace platform
