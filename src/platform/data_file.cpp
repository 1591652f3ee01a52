#include "platform/data_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/known_folders.h"
#include "platform/path_names.h"
#include "platform/read_only_file.h"

namespace platform {

Result<std::string> read_regular_file(std::string_view path, std::uint64_t max_bytes) {
  auto file = ReadOnlyFile::open(path);
  if (!file) return Failure(file.error());
  auto info = file->info();
  if (!info) return Failure(info.error());
  if (info->kind != FileKind::Regular) return Failure("Not a regular file");
  auto too_large = [max_bytes] {
    return Failure("File larger than " + std::to_string(max_bytes) + " bytes");
  };
  if (info->size > max_bytes) return too_large();
  std::string contents;
  contents.reserve(static_cast<std::size_t>(info->size));
  char buffer[65536];
  for (;;) {
    auto count = file->read(buffer);
    if (!count) return Failure(count.error());
    if (*count == 0) return contents;
    if (contents.size() + *count > max_bytes) return too_large();
    contents.append(buffer, *count);
  }
}

namespace {

// The system's own bound on a chain of links.
constexpr int MaxLinkHops = 40;

Result<std::string> file_behind_links(std::string_view path) {
  std::string file(path);
  for (int hops = 0; hops <= MaxLinkHops; ++hops) {
    // A missing file is where a dangling link's target is created.
    auto info = entry_info(file);
    if (!info || info->kind == FileKind::Regular) return file;
    // A folder, a device or a FIFO holds no copy of the data: the link itself is replaced.
    if (info->kind != FileKind::Link) return std::string(path);
    auto target = link_target(file);
    if (!target) return Failure(target.error());
    file = target->starts_with('/') ? *target : join_path(parent_folder(file), *target);
  }
  return Failure(os_error_text(ELOOP));
}

}  // namespace

Result<DataFileChange> lock_for_change(std::string_view path) {
  auto file = file_behind_links(path);
  if (!file) return Failure(file.error());
  auto lock = FolderLock::take(parent_folder(*file), DataFolderLockWait);
  if (!lock) return Failure(lock.error());
  remove_unfinished_writes(*file);
  return DataFileChange{std::move(*file), std::move(*lock)};
}

Result<bool> keep_under_new_name(std::string_view from, std::string_view to) {
  std::string source(from);
  std::string target(to);
  if (::link(source.c_str(), target.c_str()) == 0) return true;
  if (errno == EEXIST) return false;
  // No hard links here (a FAT or network file system, or a file of another owner under
  // protected_hardlinks): rename, which never replaces with this flag either.
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno == EEXIST) return false;
  return Failure(os_error_text(errno));
}

}  // namespace platform
