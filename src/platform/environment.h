// The process environment. Only this folder reads it, so that everything the program takes
// from its environment is found in one place.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The variable's value, or nothing when it is not set.
std::optional<std::string> environment_variable(const char* name);

}  // namespace platform
