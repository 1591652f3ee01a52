#include "file_access/file_head.h"

#include <algorithm>

namespace file_access {
namespace {

thread_local std::string spare_head;

}  // namespace

Result<OpenFileHead> read_file_head(const platform::ResolvedPath& file,
                                    const platform::FileInfo& info) {
  auto head = open_file_head(file, info);
  if (!head) return Failure(head.error());
  const std::size_t wanted = head_size(head->checked_size);
  head->bytes = take_spare_head();
  Result<std::size_t> read = 0;
  // The read overwrites the buffer, so it is not filled with zeros first. The callback is
  // handed the capacity, which may be more than was asked for.
  head->bytes.resize_and_overwrite(wanted, [&](char* buffer, std::size_t) {
    read = read_piece(head->file, buffer, 0, wanted);
    return read.value_or(0);
  });
  if (!read) return Failure(read.error());
  return head;
}

Result<OpenFileHead> open_file_head(const platform::ResolvedPath& file,
                                    const platform::FileInfo& info) {
  if (info.kind != platform::FileKind::Regular) return Failure("Not a regular file");
  if (info.size > MaxScanFileSize) return Failure("File exceeds 500 MB safety limit");
  auto opened = file.open_for_reading();
  if (!opened) return Failure(opened.error());
  return OpenFileHead{std::move(*opened), info.size, {}};
}

Result<std::size_t> read_piece(const platform::ReadOnlyFile& file, char* into, std::uint64_t at,
                               std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    auto count = file.read_at({into + filled, size - filled}, at + filled);
    if (!count) return Failure(count.error());
    if (*count == 0) break;  // the file shrank
    filled += *count;
  }
  return filled;
}

std::string take_spare_head() {
  std::string bytes = std::move(spare_head);
  bytes.clear();  // nothing of an earlier file is copied when the storage grows
  return bytes;
}

void reuse_for_next_head(std::string bytes) {
  if (bytes.capacity() > spare_head.capacity()) spare_head = std::move(bytes);
}

void release_spare_head() { std::string().swap(spare_head); }

}  // namespace file_access
