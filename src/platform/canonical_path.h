// The platform's canonical form of a path: absolute, every link resolved.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace platform {

// realpath(3): the target must exist and be reachable. The failure carries the system's text.
Result<std::string> canonical_path(std::string_view path);

}  // namespace platform
