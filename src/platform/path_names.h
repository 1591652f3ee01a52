// Reading a path's folder and file name as text, and a path's whole text and back.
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

// The text a path is shown and sent as. A name need not be UTF-8, and a text that stood U+FFFD
// in for what is not would name no file, or another one: so valid UTF-8 stays as it is, a
// backslash becomes "\\", and each byte outside a valid sequence becomes "\xHH" (upper-case
// hex). Different paths get different texts, and a name that is UTF-8 without a backslash
// reads as itself.
std::string path_text(std::string_view path);

// The path a text names: "\\" is one backslash and "\xHH" with HH from 80 to FF that byte;
// every other backslash stays, so a typed "/tmp/a\b" still names "a\b".
// path_from_text(path_text(p)) == p for every p.
std::string path_from_text(std::string_view text);

}  // namespace platform
