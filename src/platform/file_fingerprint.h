// What tells a file that changed from one that was only opened and closed: which file a path
// names, its size, and when its contents and its status last changed.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "platform/result.h"

namespace platform {

// File times are real-time clock readings, to the nanosecond.
using FileTime = std::chrono::system_clock::time_point;

struct FileFingerprint {
  std::uint64_t device;
  std::uint64_t inode;
  std::uint64_t size;
  FileTime modified;
  FileTime status_changed;

  bool operator==(const FileFingerprint&) const = default;
};

// Links followed (stat).
Result<FileFingerprint> file_fingerprint(std::string_view path);

}  // namespace platform
