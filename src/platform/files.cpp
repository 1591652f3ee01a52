#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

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
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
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

// A write's temporary file is named "<target>.unfinished-" and six of mkstemp's characters;
// earlier versions of the program named theirs "<target>." and the six characters alone.
constexpr std::string_view UnfinishedMarker = "unfinished-";
constexpr std::string_view TemporaryCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t TemporaryRandomLength = 6;

std::string unfinished_prefix(const std::string& target) {
  return target + "." + std::string(UnfinishedMarker);
}

bool is_unfinished_write_name(std::string_view name, std::string_view target_name) {
  if (!name.starts_with(target_name) || !name.substr(target_name.size()).starts_with('.')) {
    return false;
  }
  std::string_view rest = name.substr(target_name.size() + 1);
  auto is_random_part = [](std::string_view part) {
    return part.size() == TemporaryRandomLength &&
           part.find_first_not_of(TemporaryCharacters) == std::string_view::npos;
  };
  if (rest.starts_with(UnfinishedMarker))
    return is_random_part(rest.substr(UnfinishedMarker.size()));
  // The earlier pattern alone would also take a name of the user's own, such as
  // "history.json.backup": mkstemp's six characters hold a capital or a digit but for about
  // one time in 180, a word the user types rarely does.
  return is_random_part(rest) &&
         rest.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") != std::string_view::npos;
}

// The file a write fills before it takes the target's place. Where the file system allows,
// it has no name until it is complete, so that a write killed before then leaves nothing.
struct TemporaryFile {
  UniqueFd fd;
  std::string name;  // empty while the file has none
};

Result<TemporaryFile> open_temporary_file(const std::string& target) {
  UniqueFd unnamed(::open(parent_folder(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
  if (unnamed.is_open()) return TemporaryFile{std::move(unnamed), ""};
  // EISDIR is how a kernel without O_TMPFILE answers it.
  if (errno != EOPNOTSUPP && errno != EISDIR) return os_failure();
  std::string name = unfinished_prefix(target) + std::string(TemporaryRandomLength, 'X');
  UniqueFd named(::mkstemp(name.data()));
  if (!named.is_open()) return os_failure();
  return TemporaryFile{std::move(named), std::move(name)};
}

// Links the complete unnamed file into the folder under a fresh temporary name, as a rename
// cannot move a file that has no name.
Result<std::string> name_temporary_file(int fd, const std::string& target) {
  constexpr int MaxAttempts = 100;
  for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
    std::string name = unfinished_prefix(target);
    for (std::size_t i = 0; i < TemporaryRandomLength; ++i) {
      name +=
          TemporaryCharacters[random_below(static_cast<std::uint32_t>(TemporaryCharacters.size()))];
    }
    // Through /proc, since linking from the descriptor itself (AT_EMPTY_PATH) takes
    // CAP_DAC_READ_SEARCH, which the program does not run with.
    if (::linkat(AT_FDCWD, descriptor_path(fd).c_str(), AT_FDCWD, name.c_str(),
                 AT_SYMLINK_FOLLOW) == 0) {
      return name;
    }
    if (errno != EEXIST) return os_failure();
  }
  return Failure(os_error_text(EEXIST));
}

}  // namespace

Result<void> write_file_atomically(std::string_view path, std::string_view contents) {
  std::string target(path);
  auto temporary = open_temporary_file(target);
  if (!temporary) return Failure(temporary.error());
  UniqueFd& fd = temporary->fd;
  std::string& name = temporary->name;
  auto renamed = [&]() -> Result<void> {
    if (::fchmod(fd.get(), 0644) != 0) return os_failure();
    if (auto written = write_all(fd.get(), contents); !written) return written;
    if (::fsync(fd.get()) != 0) return os_failure();
    if (name.empty()) {
      auto named = name_temporary_file(fd.get(), target);
      if (!named) return Failure(named.error());
      name = std::move(*named);
    }
    if (::close(fd.release()) != 0) return os_failure();
    if (::rename(name.c_str(), target.c_str()) != 0) return os_failure();
    return {};
  }();
  if (!renamed) {
    fd.reset();
    if (!name.empty()) ::unlink(name.c_str());
    return renamed;
  }
  return sync_folder_of(target);
}

void remove_unfinished_writes(std::string_view path) {
  auto entries = list_folder(parent_folder(path));
  if (!entries) return;
  for (const FolderEntry& entry : *entries) {
    if (!is_unfinished_write_name(entry.name, file_name(path))) continue;
    auto info = entry_info(entry.path);
    if (info && info->kind == FileKind::Regular) (void)delete_file(entry.path);
  }
}

}  // namespace platform
