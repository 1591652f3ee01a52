#include "file_access/file_head.h"

#include <algorithm>

namespace file_access {

Result<std::string> read_file_head(std::string_view canonical_path) {
  auto file = platform::ResolvedPath::resolve(canonical_path);
  if (!file) return Failure(file.error());
  auto info = file->info();
  if (!info) return Failure(info.error());
  auto head = read_file_head(*file, *info);
  if (!head) return Failure(head.error());
  return std::move(head->bytes);
}

Result<OpenFileHead> read_file_head(const platform::ResolvedPath& file,
                                    const platform::FileInfo& info) {
  if (info.kind != platform::FileKind::Regular) return Failure("Not a regular file");
  if (info.size > MaxScanFileSize) return Failure("File exceeds 500 MB safety limit");
  std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(info.size, MaxHeadBytes));
  auto opened = file.open_for_reading();
  if (!opened) return Failure(opened.error());
  OpenFileHead head{std::move(*opened), info.size, {}};
  Result<std::size_t> count = 0;
  // The read overwrites the buffer, so it is not filled with zeros first. The callback is
  // handed the capacity, which may be more than was asked for.
  head.bytes.resize_and_overwrite(wanted, [&](char* buffer, std::size_t) {
    count = head.file.read({buffer, wanted});
    return count ? *count : 0;
  });
  if (!count) return Failure(count.error());
  return head;
}

}  // namespace file_access
