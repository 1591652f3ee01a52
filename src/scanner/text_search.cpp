/*
 * Scans each start position in turn and compares the needle byte by byte, folding only ASCII
 * capitals to lower case.
 */
#include "scanner/text_search.h"

namespace scanner {

std::size_t find_ignoring_ascii_case(std::string_view text, std::string_view needle,
                                     std::size_t from) {
  // Guards the loop bound against underflow; an empty needle matches at from.
  if (from > text.size() || needle.size() > text.size() - from) return std::string_view::npos;
  for (std::size_t start = from; start + needle.size() <= text.size(); ++start) {
    std::size_t matched = 0;
    while (matched < needle.size() &&
           ascii_lower(text[start + matched]) == ascii_lower(needle[matched])) {
      ++matched;
    }
    if (matched == needle.size()) return start;
  }
  return std::string_view::npos;
}

}  // namespace scanner
