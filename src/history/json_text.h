// What the data files accept around their one JSON value.
#pragma once

#include <string_view>

namespace history {

// The JSON reader would skip a leading UTF-8 byte-order mark, but it is no JSON white space:
// a file that starts with one holds no valid value.
inline bool starts_with_byte_order_mark(std::string_view text) {
  return text.starts_with("\xEF\xBB\xBF");
}

}  // namespace history
