// The bounded head read: how much of a file anything read on the user's behalf looks at.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/resolved_path.h"
#include "platform/result.h"

namespace file_access {

inline constexpr std::uint64_t MaxScanFileSize = 500ull * 1048576;
inline constexpr std::size_t MaxHeadBytes = 5 * 1048576;

// The size of the head of a file of `checked_size` bytes.
inline std::size_t head_size(std::uint64_t checked_size) {
  return static_cast<std::size_t>(std::min<std::uint64_t>(checked_size, MaxHeadBytes));
}

// A head together with the file it was read from, still open just after the head, for a
// caller that goes on reading that same file.
struct OpenFileHead {
  platform::ReadOnlyFile file;
  std::uint64_t checked_size;  // what was tested against MaxScanFileSize: never read past it
  std::string bytes;
};

// The head of the held file, whose metadata `info` is (read once by the caller): its first
// min(size, MaxHeadBytes) bytes, for a regular file of at most MaxScanFileSize.
Result<OpenFileHead> read_file_head(const platform::ResolvedPath& file,
                                    const platform::FileInfo& info);

// The checks and the open of read_file_head, the head not yet read.
Result<OpenFileHead> open_file_head(const platform::ResolvedPath& file,
                                    const platform::FileInfo& info);

// Reads `size` bytes of the file at `at` into `into`, in as many reads as that takes; fewer
// only at the end of a file that shrank. The file's position stays where it was.
Result<std::size_t> read_piece(const platform::ReadOnlyFile& file, char* into, std::uint64_t at,
                               std::size_t size);

// The storage kept for this thread's next head, emptied.
std::string take_spare_head();
// Hands a head's storage back for this thread's next head read: the pages of a multi-MiB
// buffer are already mapped, where a fresh one costs a page fault every 4 KiB.
void reuse_for_next_head(std::string bytes);
// Frees the storage kept for this thread's next head.
void release_spare_head();

}  // namespace file_access
