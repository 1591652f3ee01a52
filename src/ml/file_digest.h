// The SHA-256 digest of a whole file, read through one fixed buffer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace ml {

inline constexpr std::size_t DigestChunkBytes = 1024 * 1024;

// 64 lowercase hexadecimal characters, or "Open failed: {}" / "Read failed: {}".
Result<std::string> sha256_file_hex(std::string_view path);

}  // namespace ml
