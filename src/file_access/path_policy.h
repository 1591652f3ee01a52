// The one path policy for everything read on the user's behalf.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/resolved_path.h"
#include "platform/result.h"

namespace file_access {

inline constexpr std::size_t MaxScanPathBytes = 1024;

// The canonical path of an acceptable scan path, or one of the seven refusal texts. The path is
// given as its text (platform::path_text), as the page shows it and sends it back; the tests
// before resolving read that text as it stands.
Result<std::string> validate_scan_path(std::string_view path);

// The same policy, keeping hold of the file it accepted, so that a caller reads that very file
// however the path changes meanwhile.
Result<platform::ResolvedPath> resolve_scan_path(std::string_view path);

}  // namespace file_access
