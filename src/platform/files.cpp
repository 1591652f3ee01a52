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
  return FileInfo{kind_of(st.st_mode), static_cast<std::uint64_t>(st.st_size)};
}

Result<FileInfo> entry_info(std::string_view path) {
  auto name = os_path(path);
  if (!name) return Failure(name.error());
  struct stat st {};
  if (::lstat(name->c_str(), &st) != 0) return os_failure();
  return FileInfo{kind_of(st.st_mode), static_cast<std::uint64_t>(st.st_size)};
}

Result<FileInfo> descriptor_info(int descriptor) {
  struct stat st {};
  if (::fstat(descriptor, &st) != 0) return os_failure();
  return FileInfo{kind_of(st.st_mode), static_cast<std::uint64_t>(st.st_size)};
}

Result<std::string> link_target(std::string_view path) {
  auto name = os_path(path);
  if (!name) return Failure(name.error());
  // readlink says nothing of a target cut short but that it filled the whole buffer.
  for (std::size_t size = 256;; size *= 2) {
    std::string target(size, '\0');
    ssize_t length = ::readlink(name->c_str(), target.data(), target.size());
    if (length < 0) return os_failure();
    if (static_cast<std::size_t>(length) < size) {
      target.resize(static_cast<std::size_t>(length));
      return target;
    }
  }
}

bool is_existing_folder(std::string_view path) {
  auto info = file_info(path);
  return info && info->kind == FileKind::Folder;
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

Result<void> create_folders(std::string_view path) {
  auto os_folder = os_path(path);
  if (!os_folder) return Failure(os_folder.error());
  const std::string& folder = *os_folder;
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    std::string prefix = folder.substr(0, slash);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      return os_failure();
    }
    if (slash == std::string::npos) break;
  }
  if (!is_existing_folder(folder)) return Failure(os_error_text(ENOTDIR));
  return {};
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

// A rename is only kept across a power cut once the folder holding the name is synced.
Result<void> sync_folder_of(const std::string& path) {
  UniqueFd fd(::open(parent_folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.is_open()) return os_failure();
  if (::fsync(fd.get()) != 0) return os_failure();
  return {};
}

// A write's temporary file is named "<target>.unfinished-" and six of mkstemp's characters. No
// other name is ever taken for a leftover: a name of the user's own ("history.json.Backup", a
// copy made by hand) may look like six random characters too.
constexpr std::string_view UnfinishedMarker = "unfinished-";
constexpr std::string_view TemporaryCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t TemporaryRandomLength = 6;

std::string unfinished_prefix(std::string_view target) {
  return std::string(target) + "." + std::string(UnfinishedMarker);
}

// `prefix` is unfinished_prefix of the target's own name.
bool is_unfinished_write_name(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return false;
  std::string_view random_part = name.substr(prefix.size());
  return random_part.size() == TemporaryRandomLength &&
         random_part.find_first_not_of(TemporaryCharacters) == std::string_view::npos;
}

// A new file is for the user alone; a file that is replaced keeps the mode its owner gave it.
mode_t mode_for_replacement(const std::string& target) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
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

// The complete file that is renamed over the target, open and named.
struct TemporaryFile {
  UniqueFd fd;
  std::string name;
};

// Links the complete unnamed file into the folder under a fresh temporary name, as a rename
// cannot move a file that has no name. Nothing where neither route can name it.
Result<std::optional<std::string>> name_unnamed_file(int fd, const std::string& target) {
  constexpr int MaxAttempts = 100;
  for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
    std::string name = unfinished_prefix(target);
    for (std::size_t i = 0; i < TemporaryRandomLength; ++i) {
      name +=
          TemporaryCharacters[random_below(static_cast<std::uint32_t>(TemporaryCharacters.size()))];
    }
    // From the descriptor itself where the kernel allows it (with CAP_DAC_READ_SEARCH, and on
    // newer kernels to the file's opener), else through /proc, which a sandbox may not have
    // mounted: ENOENT then.
    if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return name;
    if (errno != EEXIST && ::linkat(AT_FDCWD, descriptor_path(fd).c_str(), AT_FDCWD, name.c_str(),
                                    AT_SYMLINK_FOLLOW) == 0) {
      return name;
    }
    if (errno == ENOENT) return std::nullopt;
    if (errno != EEXIST) return os_failure();
  }
  return Failure(os_error_text(EEXIST));
}

// A temporary file named from the start. A write killed before its rename leaves it behind,
// for remove_unfinished_writes.
Result<TemporaryFile> complete_named_file(const std::string& target, std::string_view contents,
                                          mode_t mode) {
  std::string name = unfinished_prefix(target) + std::string(TemporaryRandomLength, 'X');
  UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd.is_open()) return os_failure();
  if (auto filled = fill(fd.get(), contents, mode); !filled) {
    fd.reset();
    ::unlink(name.c_str());
    return Failure(filled.error());
  }
  return TemporaryFile{std::move(fd), std::move(name)};
}

// Where the file system allows, the temporary file has no name until it is complete, so that
// a write killed before then leaves nothing.
Result<TemporaryFile> complete_temporary_file(const std::string& target, std::string_view contents,
                                              mode_t mode) {
  UniqueFd unnamed(::open(parent_folder(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (unnamed.is_open()) {
    if (auto filled = fill(unnamed.get(), contents, mode); !filled) return Failure(filled.error());
    auto name = name_unnamed_file(unnamed.get(), target);
    if (!name) return Failure(name.error());
    if (*name) return TemporaryFile{std::move(unnamed), std::move(**name)};
  } else if (errno != EOPNOTSUPP && errno != EISDIR) {  // EISDIR: a kernel without O_TMPFILE
    return os_failure();
  }
  return complete_named_file(target, contents, mode);
}

}  // namespace

Result<void> write_file_atomically(std::string_view path, std::string_view contents) {
  std::string target(path);
  auto temporary = complete_temporary_file(target, contents, mode_for_replacement(target));
  if (!temporary) return Failure(temporary.error());
  auto renamed = [&]() -> Result<void> {
    if (::close(temporary->fd.release()) != 0) return os_failure();
    if (::rename(temporary->name.c_str(), target.c_str()) != 0) return os_failure();
    return {};
  }();
  if (!renamed) {
    ::unlink(temporary->name.c_str());
    return renamed;
  }
  return sync_folder_of(target);
}

void remove_unfinished_writes(std::string_view path) {
  auto entries = list_folder(parent_folder(path));
  if (!entries) return;
  const std::string prefix = unfinished_prefix(file_name(path));
  for (const FolderEntry& entry : *entries) {
    if (!is_unfinished_write_name(entry.name, prefix)) continue;
    auto info = entry_info(entry.path);
    if (info && info->kind == FileKind::Regular) (void)delete_file(entry.path);
  }
}

}  // namespace platform
