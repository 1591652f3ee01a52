#include "file_access/file_head.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/read_only_file.h"

namespace file_access {

Result<std::string> read_file_head(std::string_view canonical_path) {
  auto info = platform::file_info(canonical_path);
  if (!info) return Failure(info.error());
  if (info->kind != platform::FileKind::Regular) return Failure("Not a regular file");
  if (info->size > MaxScanFileSize) return Failure("File exceeds 500 MB safety limit");
  std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(info->size, MaxHeadBytes));
  auto file = platform::ReadOnlyFile::open(canonical_path);
  if (!file) return Failure(file.error());
  // The path may have been replaced by something else between the query and the open.
  auto opened = file->info();
  if (!opened) return Failure(opened.error());
  if (opened->kind != platform::FileKind::Regular) return Failure("Not a regular file");
  std::string head(wanted, '\0');
  auto count = file->read(head);
  if (!count) return Failure(count.error());
  head.resize(*count);
  return head;
}

}  // namespace file_access
