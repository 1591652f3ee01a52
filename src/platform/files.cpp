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

Result<FileInfo> file_info(std::string_view path) {
  struct stat st {};
  if (::stat(std::string(path).c_str(), &st) != 0) return os_failure();
  return FileInfo{kind_of(st.st_mode), static_cast<std::uint64_t>(st.st_size)};
}

Result<FileInfo> entry_info(std::string_view path) {
  struct stat st {};
  if (::lstat(std::string(path).c_str(), &st) != 0) return os_failure();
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
  std::string folder(path);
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
  std::string folder(path);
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
  int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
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

}  // namespace

Result<void> write_file_atomically(std::string_view path, std::string_view contents) {
  std::string target(path);
  std::string temporary = target + ".XXXXXX";
  UniqueFd fd(::mkstemp(temporary.data()));
  if (!fd.is_open()) return os_failure();
  auto renamed = [&]() -> Result<void> {
    if (::fchmod(fd.get(), 0644) != 0) return os_failure();
    if (auto written = write_all(fd.get(), contents); !written) return written;
    if (::fsync(fd.get()) != 0) return os_failure();
    if (::close(fd.release()) != 0) return os_failure();
    if (::rename(temporary.c_str(), target.c_str()) != 0) return os_failure();
    return {};
  }();
  if (!renamed) {
    fd.reset();
    ::unlink(temporary.c_str());
    return renamed;
  }
  return sync_folder_of(target);
}

}  // namespace platform
