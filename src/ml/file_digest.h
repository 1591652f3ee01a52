// The SHA-256 digest of a whole open file, read through one fixed buffer.
#pragma once

#include <cstddef>
#include <string>

#include "platform/read_only_file.h"
#include "platform/result.h"

namespace ml {

inline constexpr std::size_t DigestChunkBytes = 1024 * 1024;

// 64 lowercase hexadecimal characters of what is left to read of the file, or "Read failed: {}".
// The digest is of the open file itself, so what is then done with it is done with what was
// hashed.
Result<std::string> sha256_file_hex(platform::ReadOnlyFile& file);

}  // namespace ml
