// Reading a path's folder and file name as text.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The lower-cased text after the last '.' of the path's file name. Empty for a name without a
// dot, a name whose only dot leads it (".profile"), "..", and an extension that is not valid
// UTF-8.
std::string lowered_extension(std::string_view path);

// The text after the path's last '/', or the whole path without one.
std::string_view file_name(std::string_view path);

// The text before the path's last '/': "/" for a name at the root, "." for a bare name.
std::string parent_folder(std::string_view path);

}  // namespace platform
