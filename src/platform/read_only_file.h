// A file opened for reading only; others may still read, write and delete it meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/result.h"

namespace platform {

class ReadOnlyFile {
 public:
  // Opens without blocking, so a path that turned into a FIFO after it was checked cannot
  // hang the caller; the kind is checked again on the open descriptor.
  static Result<ReadOnlyFile> open(std::string_view path);
  // The entry `name` of an open folder, opened the same way but never through a link that
  // stands at that name (ELOOP's text then).
  static Result<ReadOnlyFile> open_entry(int folder, std::string_view name);

  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();

  // Kind and size of the open file (fstat).
  Result<FileInfo> info() const;

  // The open descriptor, for a call that takes one; it stays this file's.
  int descriptor() const { return descriptor_; }

  // One read request into `buffer`; the count read, 0 at the end of data. A broken pipe
  // counts as the end of data.
  Result<std::size_t> read(std::span<char> buffer);

  // One read request at `offset`, which leaves the file's position where it was; as read().
  Result<std::size_t> read_at(std::span<char> buffer, std::uint64_t offset) const;

  // The rest of the file, of at most `max_bytes`: "File larger than {} bytes" for one that
  // is larger, also one that grows past it while it is read.
  Result<std::string> read_rest(std::uint64_t max_bytes);

 private:
  explicit ReadOnlyFile(int descriptor) : descriptor_(descriptor) {}
  int descriptor_ = -1;
};

// Whether the kernel's own /proc is mounted at /proc, through which an open file is reached
// by a name of its own.
bool proc_is_mounted();

// The name by which a call that takes only a path (dlopen, a library that opens the file
// itself) reaches this open file rather than whatever its path names by then: its entry under
// /proc/self/fd, once that is seen to lead to the same file. Fails where /proc is not mounted,
// as in some sandboxes.
Result<std::string> path_to_open_file(const ReadOnlyFile& file);

}  // namespace platform
