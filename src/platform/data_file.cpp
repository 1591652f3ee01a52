#include "platform/data_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/known_folders.h"
#include "platform/path_names.h"
#include "platform/path_walk.h"
#include "platform/read_only_file.h"

namespace platform {
namespace {

const char* const NotARegularFile = "Not a regular file";
const char* const NotTheUsersFile = "The file belongs to another account";

Failure os_failure() { return Failure(os_error_text(errno)); }

// A folder fit to hold the user's data files: the user's own or root's, and none that another
// account may add to, remove from or rename in, unless it is sticky, as /tmp is, where the
// others can do neither to the user's own entries. A folder writable by the user's own group
// passes: with a group of its own for every account, that is how a umask of 002 leaves folders.
Result<void> check_data_folder(int folder) {
  struct stat info {};
  if (::fstat(folder, &info) != 0) return os_failure();
  if (!S_ISDIR(info.st_mode)) return Failure(os_error_text(ENOTDIR));
  if (!is_own_or_roots(info)) return Failure("The folder belongs to another account");
  const bool others_may_change = (info.st_mode & S_IWOTH) != 0 ||
                                 ((info.st_mode & S_IWGRP) != 0 && info.st_gid != ::getegid());
  if (others_may_change && (info.st_mode & S_ISVTX) == 0) {
    return Failure("Other accounts can change the folder");
  }
  return {};
}

bool is_users_regular_file(const struct stat& entry) {
  return S_ISREG(entry.st_mode) && entry.st_uid == ::geteuid();
}

// The entry `name` of a folder fit for data files, once it was seen to be a regular file of the
// user's, opened without following a link and without blocking. As no other account can change
// the folder, what its entry was when it was looked at is what opens, which the descriptor
// tells again: nothing where it is not the user's.
Result<std::optional<ReadOnlyFile>> open_users_entry(int folder, const std::string& name) {
  auto file = ReadOnlyFile::open_entry(folder, name);
  if (!file) return Failure(file.error());
  auto info = file->info();
  if (!info) return Failure(info.error());
  if (info->kind != FileKind::Regular) return Failure(NotARegularFile);
  if (info->owner != ::geteuid()) return std::nullopt;
  return std::move(*file);
}

// The data file `name` of a folder fit for it, held open: nothing where no file of the user's
// is there.
Result<std::optional<std::string>> read_entry(int folder, const std::string& name,
                                              std::uint64_t max_bytes) {
  struct stat entry {};
  if (::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return os_failure();
  }
  // Refused before it is opened: opening a device may be an act of its own.
  if (!S_ISREG(entry.st_mode)) return Failure(NotARegularFile);
  if (!is_users_regular_file(entry)) return std::nullopt;
  auto opened = open_users_entry(folder, name);
  if (!opened) return Failure(opened.error());
  if (!*opened) return std::nullopt;
  return (*opened)->read_rest(max_bytes);
}

}  // namespace

Result<std::optional<std::string>> read_data_file(std::string_view path, std::uint64_t max_bytes) {
  PathWalk walk;
  auto folder = walk.folder(parent_folder(path), MissingFolders::Fail);
  if (!folder) return std::nullopt;
  auto end = walk.entry(*folder, file_name(path));
  if (!end || !check_data_folder(end->folder.fd.get())) return std::nullopt;
  return read_entry(end->folder.fd.get(), end->name, max_bytes);
}

Result<void> create_data_folder(std::string_view path) {
  PathWalk walk;
  auto folder = walk.folder(path, MissingFolders::Create);
  if (!folder) return Failure(folder.error());
  return {};
}

Result<HeldFolder> hold_data_folder(std::string_view path) {
  PathWalk walk;
  auto folder = walk.folder(path, MissingFolders::Create);
  if (!folder) return Failure(folder.error());
  if (auto fit = check_data_folder(folder->fd.get()); !fit) return Failure(fit.error());
  return folder;
}

std::optional<DataFileEntry> find_data_file(const HeldFolder& folder, std::string_view name) {
  PathWalk walk;
  auto end = walk.entry(folder, name);
  if (!end || !end->entry || !is_users_regular_file(*end->entry) ||
      !check_data_folder(end->folder.fd.get())) {
    return std::nullopt;
  }
  return DataFileEntry{std::move(end->folder), std::move(end->name),
                       static_cast<std::uint64_t>(end->entry->st_size)};
}

Result<ReadOnlyFile> open_data_file(const DataFileEntry& entry) {
  auto opened = open_users_entry(entry.folder.fd.get(), entry.name);
  if (!opened) return Failure(opened.error());
  if (!*opened) return Failure(NotTheUsersFile);
  return std::move(**opened);
}

Result<std::optional<std::string>> DataFileChange::read(std::uint64_t max_bytes) const {
  return read_entry(lock_.folder(), name_, max_bytes);
}

Result<void> DataFileChange::replace(std::string_view contents) const {
  return write_file_atomically_in(lock_.folder(), name_, contents);
}

Result<bool> DataFileChange::keep_under_new_name(std::string_view copy) const {
  const int folder = lock_.folder();
  const std::string target(copy);
  if (::linkat(folder, name_.c_str(), folder, target.c_str(), 0) == 0) return true;
  if (errno == EEXIST) return false;
  // No hard links here (a FAT or network file system): rename, which never replaces with this
  // flag either.
  if (::renameat2(folder, name_.c_str(), folder, target.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno == EEXIST) return false;
  return os_failure();
}

Result<DataFileChange> lock_for_change(std::string_view path) {
  PathWalk walk;
  auto folder = walk.folder(parent_folder(path), MissingFolders::Fail);
  if (!folder) return Failure(folder.error());
  const std::string name(file_name(path));
  auto end = walk.entry(*folder, name);
  if (!end) return Failure(end.error());
  const HeldFolder* where = &end->folder;
  const std::string* replaced = &end->name;
  if (end->entry && S_ISREG(end->entry->st_mode)) {
    if (end->entry->st_uid != ::geteuid()) return Failure(NotTheUsersFile);
  } else if (end->entry) {
    // A folder, a device or a FIFO holds no copy of the data: the path itself is replaced, as
    // renaming over the end of its links would mean renaming over /dev/zero, say.
    where = &*folder;
    replaced = &name;
  }
  // Opened for reading from the folder the walk holds, so that it can be locked, listed and
  // synced; the check and all that follows act on this one descriptor.
  UniqueFd opened(::openat(where->fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!opened.is_open()) return os_failure();
  if (auto fit = check_data_folder(opened.get()); !fit) return Failure(fit.error());
  auto lock = FolderLock::take(std::move(opened), DataFolderLockWait);
  if (!lock) return Failure(lock.error());
  remove_unfinished_writes(lock->folder(), *replaced);
  return DataFileChange(std::move(*lock), *replaced, join_path(where->path, *replaced));
}

}  // namespace platform
