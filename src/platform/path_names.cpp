#include "platform/path_names.h"

#include "platform/unicode.h"

namespace platform {

std::string lowered_extension(std::string_view path) {
  std::string_view name = path.substr(path.rfind('/') + 1);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name == "..") return {};
  std::string_view extension = name.substr(dot + 1);
  if (valid_utf8(extension) != extension) return {};
  return to_lower(extension);
}

}  // namespace platform
