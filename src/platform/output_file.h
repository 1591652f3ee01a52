// Writing a file piece by piece, and the renaming and deleting of whole files.
#pragma once

#include <string_view>

#include "platform/result.h"
#include "platform/unique_fd.h"

namespace platform {

// A file open for writing; closed by close() or, ignoring errors, when destroyed.
class OutputFile {
 public:
  // Creates the file, or truncates it when it exists.
  static Result<OutputFile> create(std::string_view path);

  Result<void> write(std::string_view bytes);
  // Flushes what was written to the disk (fsync). A network share, or a file system that
  // allocates late, may report a full disk only here.
  Result<void> sync();
  Result<void> close();

 private:
  explicit OutputFile(int fd) : fd_(fd) {}
  UniqueFd fd_;
};

// Writes every byte to an open file descriptor, going on after short writes.
Result<void> write_all(int fd, std::string_view bytes);

// Moves a file to a new name, replacing a file of that name.
Result<void> rename_replacing(std::string_view from, std::string_view to);

Result<void> delete_file(std::string_view path);

}  // namespace platform
