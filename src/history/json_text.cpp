/*
 * Two linear text checks run before a data file is parsed. One refuses a leading byte-order mark
 * or any NUL byte. The other tracks bracket depth outside strings.
 */
#include "history/json_text.h"

namespace history {

bool json_reader_would_misread(std::string_view text) {
  return text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos;
}

bool nests_deeper_than(std::string_view json_text, int max_depth) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < json_text.size(); ++i) {
    char c = json_text[i];
    if (in_string) {
      if (c == '\\') {
        // Skipping the escaped character keeps \" from ending the string.
        ++i;  // the escaped character cannot end the string
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace history
