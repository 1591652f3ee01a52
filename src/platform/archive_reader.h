// Reading the entries of a zip or gzip-compressed tar archive, in archive order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/read_only_file.h"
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
  // Reads the archive from the start of the open file, through a descriptor of its own; fails
  // with the system's description.
  static Result<ArchiveReader> open(const ReadOnlyFile& file);

  // Recognises the archive's form and reads its directory; fails with the reader's description.
  Result<void> read_directory();

  // Moves to the next entry; nothing at the end of the archive. Fails with the reader's
  // description when an entry cannot be opened (a bad header, an encrypted entry, an
  // unsupported compression method).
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

  // Fetches the current entry's next block of data; at_end_ once there is none.
  Result<void> next_block();

  UniqueFd fd_;
  std::unique_ptr<archive, ArchiveDeleter> archive_;
  std::string_view block_;        // the part of the last block not yet read
  std::uint64_t entry_size_ = 0;  // as the entry's header gives it
  std::uint64_t position_ = 0;    // bytes of the entry handed out so far
  std::uint64_t hole_ = 0;        // zero bytes to hand out before block_ (a sparse entry's gap)
  bool at_end_ = false;
  // A check that failed on the entry's last block (its size or checksum), reported once that
  // block has been read, so that opening an entry never tests its data.
  std::optional<std::string> data_failure_;
};

}  // namespace platform
