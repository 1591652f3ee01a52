// The bounded head read: how much of a file anything read on the user's behalf looks at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/resolved_path.h"
#include "platform/result.h"

namespace file_access {

inline constexpr std::uint64_t MaxScanFileSize = 500ull * 1048576;
inline constexpr std::size_t MaxHeadBytes = 5 * 1048576;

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

// Reads the head of a file open_file_head opened into head.bytes, in reads of at most
// `piece_bytes`; after each, `landed` is told where the bytes are and how many have come in.
Result<void> read_head_bytes(OpenFileHead& head, std::size_t piece_bytes,
                             const std::function<void(const char*, std::size_t)>& landed);

// Hands a head's storage back for this thread's next head read: the pages of a multi-MiB
// buffer are already mapped, where a fresh one costs a page fault every 4 KiB.
void reuse_for_next_head(std::string bytes);
// Frees the storage kept for this thread's next head.
void release_spare_head();

}  // namespace file_access
