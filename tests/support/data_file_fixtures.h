// Things that can stand where the program keeps one of its data files and that must not be
// read: a FIFO (an open for reading would wait for a writer for ever), a link to /dev/zero
// (endless) and a file larger than the program ever writes.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

struct UnreadableDataFile {
  const char* name;
  void (*make)(const std::string& path);
  const char* read_error;
};

inline const UnreadableDataFile UnreadableDataFiles[] = {
    {"a FIFO",
     [](const std::string& path) {
       if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
     },
     "Not a regular file"},
    {"a link to /dev/zero",
     [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
     "Not a regular file"},
    {"a sparse file one byte past 64 MiB",
     [](const std::string& path) {
       int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
       bool sized = fd >= 0 && ::ftruncate(fd, 64 * 1024 * 1024 + 1) == 0;
       if (fd >= 0) ::close(fd);
       if (!sized) throw std::runtime_error("could not make the sparse file");
     },
     "File larger than 67108864 bytes"},
};

// Makes the thing at `path`, creating its folders first.
inline void make_unreadable_data_file(const UnreadableDataFile& kind, const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  kind.make(path);
}

// What stands at the path, without following a link: the test checks it is still there.
inline std::filesystem::file_type entry_type(const std::string& path) {
  return std::filesystem::symlink_status(path).type();
}
