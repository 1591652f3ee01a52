#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/output_file.h"
#include "platform/path_names.h"
#include "platform/random_bytes.h"
#include "platform/unique_fd.h"

namespace platform {
namespace {

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::Regular;
  if (S_ISDIR(mode)) return FileKind::Folder;
  if (S_ISLNK(mode)) return FileKind::Link;
  return FileKind::Other;
}

FileInfo info_of(const struct stat& st) {
  return FileInfo{kind_of(st.st_mode), static_cast<std::uint64_t>(st.st_size), st.st_uid};
}

Failure os_failure() { return Failure(os_error_text(errno)); }

}  // namespace

std::string os_error_text(int error_number) {
  char buffer[256];
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

Result<std::string> os_path(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return Failure(os_error_text(ENOENT));
  return std::string(path);
}

Result<FileInfo> file_info(std::string_view path) {
  auto name = os_path(path);
  if (!name) return Failure(name.error());
  struct stat st {};
  if (::stat(name->c_str(), &st) != 0) return os_failure();
  return info_of(st);
}

Result<FileInfo> entry_info(std::string_view path) {
  auto name = os_path(path);
  if (!name) return Failure(name.error());
  struct stat st {};
  if (::lstat(name->c_str(), &st) != 0) return os_failure();
  return info_of(st);
}

Result<FileInfo> descriptor_info(int descriptor) {
  struct stat st {};
  if (::fstat(descriptor, &st) != 0) return os_failure();
  return info_of(st);
}

bool is_existing_folder(std::string_view path) {
  auto info = file_info(path);
  return info && info->kind == FileKind::Folder;
}

bool leads_nowhere(std::string_view path) {
  auto name = os_path(path);
  if (!name) return true;
  struct stat st {};
  return ::stat(name->c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

Result<std::vector<FolderEntry>> list_folder(std::string_view path) {
  auto os_folder = os_path(path);
  if (!os_folder) return Failure(os_folder.error());
  const std::string& folder = *os_folder;
  auto close_dir = [](DIR* d) { ::closedir(d); };
  std::unique_ptr<DIR, decltype(close_dir)> dir(::opendir(folder.c_str()), close_dir);
  if (!dir) return os_failure();
  std::string prefix = folder;
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  std::vector<FolderEntry> entries;
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return os_failure();
      break;
    }
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    entries.push_back({std::string(name), prefix + std::string(name)});
  }
  return entries;
}

Result<std::string> read_whole_file(std::string_view path) {
  auto name = os_path(path);
  if (!name) return Failure(name.error());
  int fd = ::open(name->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_failure();
  std::string contents;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      return Failure(os_error_text(error));
    }
    if (got == 0) break;
    contents.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return contents;
}

namespace {

// A write's temporary file is named "<target>.unfinished-" and six random characters. No
// other name is ever taken for a leftover: a name of the user's own ("history.json.Backup", a
// copy made by hand) may look like six random characters too.
constexpr std::string_view UnfinishedMarker = "unfinished-";
constexpr std::string_view TemporaryCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t TemporaryRandomLength = 6;

std::string unfinished_prefix(std::string_view target) {
  return std::string(target) + "." + std::string(UnfinishedMarker);
}

std::string fresh_temporary_name(std::string_view target) {
  std::string name = unfinished_prefix(target);
  for (std::size_t i = 0; i < TemporaryRandomLength; ++i) {
    name +=
        TemporaryCharacters[random_below(static_cast<std::uint32_t>(TemporaryCharacters.size()))];
  }
  return name;
}

// `prefix` is unfinished_prefix of the target's own name.
bool is_unfinished_write_name(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return false;
  std::string_view random_part = name.substr(prefix.size());
  return random_part.size() == TemporaryRandomLength &&
         random_part.find_first_not_of(TemporaryCharacters) == std::string_view::npos;
}

// A new file is for the user alone; a file that is replaced keeps the mode its owner gave it.
mode_t mode_for_replacement(int folder, const std::string& target) {
  struct stat st {};
  if (::fstatat(folder, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
    return st.st_mode & 07777;
  }
  return 0600;
}

// Writes the contents into the fresh temporary file and flushes them to disk. The mode is set
// whole, so that the umask neither widens nor narrows it.
Result<void> fill(int fd, std::string_view contents, mode_t mode) {
  if (::fchmod(fd, mode) != 0) return os_failure();
  if (auto written = write_all(fd, contents); !written) return written;
  if (::fsync(fd) != 0) return os_failure();
  return {};
}

// The complete file that is renamed over the target, open and named in the folder.
struct TemporaryFile {
  UniqueFd fd;
  std::string name;
};

// Tries fresh temporary names until `attempt` takes one (true) or fails otherwise: EEXIST
// means the name was taken.
template <class Attempt>
Result<std::string> take_fresh_name(const std::string& target, Attempt attempt) {
  constexpr int MaxAttempts = 100;
  for (int tried = 0; tried < MaxAttempts; ++tried) {
    std::string name = fresh_temporary_name(target);
    if (attempt(name)) return name;
    if (errno != EEXIST) return os_failure();
  }
  return Failure(os_error_text(EEXIST));
}

// Links the complete unnamed file into the folder under a fresh temporary name, as a rename
// cannot move a file that has no name. Nothing where neither route can name it.
Result<std::optional<std::string>> name_unnamed_file(int fd, int folder,
                                                     const std::string& target) {
  bool unreachable = false;
  auto named = take_fresh_name(target, [&](const std::string& name) {
    // From the descriptor itself where the kernel allows it (with CAP_DAC_READ_SEARCH, and on
    // newer kernels to the file's opener), else through /proc, which a sandbox may not have
    // mounted: ENOENT then.
    if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != EEXIST && ::linkat(AT_FDCWD, descriptor_path(fd).c_str(), folder, name.c_str(),
                                    AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
    unreachable = errno == ENOENT;
    return false;
  });
  if (unreachable) return std::nullopt;
  if (!named) return Failure(named.error());
  return std::move(*named);
}

// A temporary file named from the start. A write killed before its rename leaves it behind,
// for remove_unfinished_writes.
Result<TemporaryFile> complete_named_file(int folder, const std::string& target,
                                          std::string_view contents, mode_t mode) {
  UniqueFd fd;
  auto name = take_fresh_name(target, [&](const std::string& name) {
    fd.reset(
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    return fd.is_open();
  });
  if (!name) return Failure(name.error());
  if (auto filled = fill(fd.get(), contents, mode); !filled) {
    fd.reset();
    ::unlinkat(folder, name->c_str(), 0);
    return Failure(filled.error());
  }
  return TemporaryFile{std::move(fd), std::move(*name)};
}

// Where the file system allows, the temporary file has no name until it is complete, so that
// a write killed before then leaves nothing.
Result<TemporaryFile> complete_temporary_file(int folder, const std::string& target,
                                              std::string_view contents, mode_t mode) {
  UniqueFd unnamed(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (unnamed.is_open()) {
    if (auto filled = fill(unnamed.get(), contents, mode); !filled) return Failure(filled.error());
    auto name = name_unnamed_file(unnamed.get(), folder, target);
    if (!name) return Failure(name.error());
    if (*name) return TemporaryFile{std::move(unnamed), std::move(**name)};
  } else if (errno != EOPNOTSUPP && errno != EISDIR) {  // EISDIR: a kernel without O_TMPFILE
    return os_failure();
  }
  return complete_named_file(folder, target, contents, mode);
}

}  // namespace

Result<void> write_file_atomically(std::string_view path, std::string_view contents) {
  auto folder = os_path(parent_folder(path));
  if (!folder) return Failure(folder.error());
  UniqueFd fd(::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.is_open()) return os_failure();
  return write_file_atomically_in(fd.get(), file_name(path), contents);
}

Result<void> write_file_atomically_in(int folder, std::string_view name,
                                      std::string_view contents) {
  std::string target(name);
  auto temporary =
      complete_temporary_file(folder, target, contents, mode_for_replacement(folder, target));
  if (!temporary) return Failure(temporary.error());
  auto renamed = [&]() -> Result<void> {
    if (::close(temporary->fd.release()) != 0) return os_failure();
    if (::renameat(folder, temporary->name.c_str(), folder, target.c_str()) != 0) {
      return os_failure();
    }
    return {};
  }();
  if (!renamed) {
    ::unlinkat(folder, temporary->name.c_str(), 0);
    return renamed;
  }
  // A rename is only kept across a power cut once the folder holding the name is synced.
  if (::fsync(folder) != 0) return os_failure();
  return {};
}

void remove_unfinished_writes(int folder, std::string_view name) {
  // The listing reads through a descriptor of its own, so that the folder's stays as it was.
  UniqueFd listed(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listed.is_open()) return;
  auto close_dir = [](DIR* d) { ::closedir(d); };
  std::unique_ptr<DIR, decltype(close_dir)> dir(::fdopendir(listed.get()), close_dir);
  if (!dir) return;
  listed.release();
  const std::string prefix = unfinished_prefix(name);
  while (dirent* entry = ::readdir(dir.get())) {
    if (!is_unfinished_write_name(entry->d_name, prefix)) continue;
    struct stat st {};
    if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      ::unlinkat(folder, entry->d_name, 0);
    }
  }
}

}  // namespace platform
