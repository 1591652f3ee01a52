// Writing a file piece by piece, and the renaming and deleting of whole files.
#pragma once

#include <string_view>

#include "platform/result.h"
#include "platform/unique_fd.h"

namespace platform {

// A file open for writing; closed by close() or, ignoring errors, when destroyed.
class OutputFile {
 public:
  // Creates the file `name` in the folder held open as `folder`, or truncates it when it
  // exists; never through a link that stands at the name (ELOOP's text then), and without
  // waiting for a reader of a FIFO there.
  static Result<OutputFile> create_in(int folder, std::string_view name);
  // The same for a path, from the current folder.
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

// Moves the file `from` of the folder held open as `folder` to the name `to` in it, replacing a
// file of that name.
Result<void> rename_in(int folder, std::string_view from, std::string_view to);

// Deletes the entry `name` of the folder held open as `folder` (a link itself, not what it
// leads to), or the file at a path.
Result<void> delete_in(int folder, std::string_view name);
Result<void> delete_file(std::string_view path);

}  // namespace platform
