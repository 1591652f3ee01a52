#include "platform/data_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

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

Failure os_failure() { return Failure(os_error_text(errno)); }

// Root's are the system's own: /home, say, may be a link that the administrator made.
bool is_own_or_roots(const struct stat& info) {
  return info.st_uid == ::geteuid() || info.st_uid == 0;
}

// The components of a path, the first one last, for taking off the back one by one.
void push_components(std::string_view path, std::vector<std::string>& remaining) {
  std::vector<std::string> components;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) components.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  remaining.insert(remaining.end(), components.rbegin(), components.rend());
}

Result<std::string> current_folder() {
  std::string folder(4096, '\0');
  while (::getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE) return os_failure();
    folder.resize(folder.size() * 2);
  }
  folder.resize(std::char_traits<char>::length(folder.c_str()));
  return folder;
}

// The metadata of what stands at the path itself, a link not followed, or nothing there.
Result<std::optional<struct stat>> entry_at(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) return info;
  if (errno == ENOENT) return std::nullopt;
  return os_failure();
}

// `path` made absolute with every symbolic link on the way, wherever it stands in the path,
// replaced by what it holds, as the system would follow them; but a link that is neither the
// user's own nor root's is not followed, as another account could point it at any of the
// user's files. The last component is then no link: a regular file, a folder, something
// else, or nothing, as are the components after the first missing one.
Result<std::string> resolve_own_links(std::string_view path) {
  auto name = os_path(path);
  if (!name) return Failure(name.error());
  std::string resolved = "/";
  if (!path.starts_with('/')) {
    auto folder = current_folder();
    if (!folder) return Failure(folder.error());
    resolved = std::move(*folder);
  }
  std::vector<std::string> remaining;
  push_components(path, remaining);
  int hops = 0;
  while (!remaining.empty()) {
    std::string component = std::move(remaining.back());
    remaining.pop_back();
    if (component == ".") continue;
    if (component == "..") {
      resolved = parent_folder(resolved);
      continue;
    }
    std::string next = join_path(resolved, component);
    auto entry = entry_at(next);
    if (!entry) return Failure(entry.error());
    if (!*entry) {
      // Nothing further to follow: whoever takes the path creates what is missing, or says so.
      for (auto rest = remaining.rbegin(); rest != remaining.rend(); ++rest) {
        next = join_path(next, *rest);
      }
      return next;
    }
    const struct stat& info = **entry;
    if (S_ISLNK(info.st_mode)) {
      if (!is_own_or_roots(info)) {
        return Failure("The path leads through a symbolic link of another account");
      }
      if (++hops > MaxLinkHops) return Failure(os_error_text(ELOOP));
      auto target = link_target(next);
      if (!target) return Failure(target.error());
      if (target->starts_with('/')) resolved = "/";
      push_components(*target, remaining);
      continue;
    }
    if (!S_ISDIR(info.st_mode) && !remaining.empty()) return Failure(os_error_text(ENOTDIR));
    resolved = std::move(next);
  }
  return resolved;
}

// A folder fit to hold the user's data files: the user's own or root's, and none that another
// account may add to, remove from or rename in, unless it is sticky, as /tmp is, where the
// others can do neither to the user's own entries. A folder writable by the user's own group
// passes: with a group of its own for every account, that is how a umask of 002 leaves folders.
Result<void> check_data_folder(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return os_failure();
  if (!S_ISDIR(info.st_mode)) return Failure(os_error_text(ENOTDIR));
  if (!is_own_or_roots(info)) return Failure("The folder belongs to another account");
  const bool others_may_change = (info.st_mode & S_IWOTH) != 0 ||
                                 ((info.st_mode & S_IWGRP) != 0 && info.st_gid != ::getegid());
  if (others_may_change && (info.st_mode & S_ISVTX) == 0) {
    return Failure("Other accounts can change the folder");
  }
  return {};
}

const char* const NotTheUsersFile = "The file belongs to another account";

// The file that a change of `path` replaces (DataFileChange::file), in a folder fit for it.
Result<std::string> file_to_replace(std::string_view path) {
  auto file = resolve_own_links(path);
  if (!file) return Failure(file.error());
  auto entry = entry_at(*file);
  if (!entry) return Failure(entry.error());
  if (*entry && S_ISREG((*entry)->st_mode)) {
    if ((*entry)->st_uid != ::geteuid()) return Failure(NotTheUsersFile);
  } else if (*entry) {
    // A folder, a device or a FIFO holds no copy of the data: the path itself is replaced, as
    // renaming over the end of its links would mean renaming over /dev/zero, say.
    auto folder = resolve_own_links(parent_folder(path));
    if (!folder) return Failure(folder.error());
    file = join_path(*folder, file_name(path));
  }
  if (auto fit = check_data_folder(parent_folder(*file)); !fit) return Failure(fit.error());
  return file;
}

}  // namespace

Result<std::optional<std::string>> read_data_file(std::string_view path, std::uint64_t max_bytes) {
  auto file = resolve_own_links(path);
  if (!file || !check_data_folder(parent_folder(*file))) return std::nullopt;
  auto entry = entry_at(*file);
  if (!entry) return Failure(entry.error());
  if (!*entry || (S_ISREG((*entry)->st_mode) && (*entry)->st_uid != ::geteuid())) {
    return std::nullopt;
  }
  // No other account can put anything else in the user's place here now: the folder is fit.
  auto contents = read_regular_file(*file, max_bytes);
  if (!contents) return Failure(contents.error());
  return std::move(*contents);
}

Result<DataFileChange> lock_for_change(std::string_view path) {
  auto file = file_to_replace(path);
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
  return os_failure();
}

}  // namespace platform
