// The one path policy for everything read on the user's behalf, and the bounded head read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace scanner {

inline constexpr std::size_t MaxScanPathBytes = 1024;
inline constexpr std::uint64_t MaxScanFileSize = 500ull * 1048576;
inline constexpr std::size_t MaxHeadBytes = 5 * 1048576;

// The canonical path of an acceptable scan path, or one of the seven refusal texts.
Result<std::string> validate_scan_path(std::string_view path);

// The first min(size, MaxHeadBytes) bytes of a regular file of at most MaxScanFileSize.
Result<std::string> read_file_head(std::string_view canonical_path);

// The text view: same length, bytes outside 32..126 become spaces, A-Z become a-z.
std::string printable_text(std::string_view bytes);

// printable_text over the bytes themselves, for a caller that no longer needs them.
void make_printable(std::string& bytes);

}  // namespace scanner
