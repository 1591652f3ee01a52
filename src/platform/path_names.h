// Reading a path's file name as text.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The lower-cased text after the last '.' of the path's file name. Empty for a name without a
// dot, a name whose only dot leads it (".profile"), "..", and an extension that is not valid
// UTF-8.
std::string lowered_extension(std::string_view path);

}  // namespace platform
