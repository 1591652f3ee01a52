// The bounded head read: how much of a file anything read on the user's behalf looks at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace file_access {

inline constexpr std::uint64_t MaxScanFileSize = 500ull * 1048576;
inline constexpr std::size_t MaxHeadBytes = 5 * 1048576;

// The first min(size, MaxHeadBytes) bytes of a regular file of at most MaxScanFileSize.
Result<std::string> read_file_head(std::string_view canonical_path);

}  // namespace file_access
