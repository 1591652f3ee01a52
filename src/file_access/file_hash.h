// The SHA-256 of a whole file whose head is already in memory.
#pragma once

#include <string>

#include "file_access/file_head.h"

namespace file_access {

// The head's bytes, then the rest streamed from the same open file, up to the size that was
// checked and no further, so a file that grows meanwhile cannot keep the hash going. When a
// read fails, the SHA-256 of the head alone. Lowercase hexadecimal.
std::string whole_file_sha256(OpenFileHead& head);

}  // namespace file_access
