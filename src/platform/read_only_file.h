// A file opened for reading only; others may still read, write and delete it meanwhile.
#pragma once

#include <cstddef>
#include <span>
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

  // One read request into `buffer`; the count read, 0 at the end of data. A broken pipe
  // counts as the end of data.
  Result<std::size_t> read(std::span<char> buffer);

 private:
  explicit ReadOnlyFile(int descriptor) : descriptor_(descriptor) {}
  int descriptor_ = -1;
};

}  // namespace platform
