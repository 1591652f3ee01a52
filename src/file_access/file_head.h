// The bounded head read: how much of a file anything read on the user's behalf looks at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/resolved_path.h"
#include "platform/result.h"

namespace file_access {

inline constexpr std::uint64_t MaxScanFileSize = 500ull * 1048576;
inline constexpr std::size_t MaxHeadBytes = 5 * 1048576;

// The first min(size, MaxHeadBytes) bytes of a regular file of at most MaxScanFileSize.
Result<std::string> read_file_head(std::string_view canonical_path);

// A head together with the file it was read from, still open just after the head, for a
// caller that goes on reading that same file.
struct OpenFileHead {
  platform::ReadOnlyFile file;
  std::uint64_t checked_size;  // what was tested against MaxScanFileSize: never read past it
  std::string bytes;
};

// The head of the held file, whose metadata `info` is (read once by the caller).
Result<OpenFileHead> read_file_head(const platform::ResolvedPath& file,
                                    const platform::FileInfo& info);

}  // namespace file_access
