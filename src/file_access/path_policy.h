// The one path policy for everything read on the user's behalf.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace file_access {

inline constexpr std::size_t MaxScanPathBytes = 1024;

// The canonical path of an acceptable scan path, or one of the seven refusal texts.
Result<std::string> validate_scan_path(std::string_view path);

}  // namespace file_access
