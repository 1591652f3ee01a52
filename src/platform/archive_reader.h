// Reading the entries of a zip or gzip-compressed tar archive, in archive order.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/unique_fd.h"

struct archive;

namespace platform {

struct ArchiveEntry {
  std::string name;      // the full name inside the archive
  bool is_regular_file;  // false for folders, links (hard and symbolic) and devices
};

class ArchiveReader {
 public:
  // Opens the archive file; fails with the system's description.
  static Result<ArchiveReader> open_file(std::string_view path);

  // Recognises the archive's form and reads its directory; fails with the reader's description.
  Result<void> read_directory();

  // Moves to the next entry; nothing at the end of the archive. Fails with the reader's
  // description when an entry cannot be opened (a bad header, an encrypted entry).
  Result<std::optional<ArchiveEntry>> next_entry();

  // Reads up to buffer.size() decompressed bytes of the current entry; 0 at its end. A
  // checksum mismatch reported by the reader is a failure.
  Result<std::size_t> read(std::span<char> buffer);

 private:
  struct ArchiveDeleter {
    void operator()(archive* handle) const;
  };
  ArchiveReader(UniqueFd fd, std::unique_ptr<archive, ArchiveDeleter> handle)
      : fd_(std::move(fd)), archive_(std::move(handle)) {}

  UniqueFd fd_;
  std::unique_ptr<archive, ArchiveDeleter> archive_;
};

}  // namespace platform
