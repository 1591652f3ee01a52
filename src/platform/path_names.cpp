#include "platform/path_names.h"

#include "platform/unicode.h"

namespace platform {

std::string lowered_extension(std::string_view path) {
  std::string_view name = file_name(path);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name == "..") return {};
  std::string_view extension = name.substr(dot + 1);
  if (valid_utf8(extension) != extension) return {};
  return to_lower(extension);
}

std::string_view file_name(std::string_view path) { return path.substr(path.rfind('/') + 1); }

std::string parent_folder(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

}  // namespace platform
