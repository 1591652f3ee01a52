// A path resolved once, links followed, and held without opening the file for reading
// (O_PATH): whatever the path names later, the holder keeps the file it named then.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/read_only_file.h"
#include "platform/result.h"
#include "platform/unique_fd.h"

namespace platform {

class ResolvedPath {
 public:
  // The target must exist and be reachable; the failure carries the system's text.
  static Result<ResolvedPath> resolve(std::string_view path);

  // The absolute path with every link resolved, as realpath(3) gives it, found in one step
  // from the held file rather than one readlink per component.
  const std::string& canonical() const { return canonical_; }

  // Kind and size of the held file.
  Result<FileInfo> info() const;

  // Opens the held file itself for reading (without blocking), never what the path names now:
  // through /proc, or where that is not mounted through the canonical path, refused once that
  // leads to another file.
  Result<ReadOnlyFile> open_for_reading() const;

 private:
  ResolvedPath(UniqueFd handle, std::string canonical)
      : handle_(std::move(handle)), canonical_(std::move(canonical)) {}

  UniqueFd handle_;
  std::string canonical_;
};

}  // namespace platform
