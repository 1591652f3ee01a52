// Plain substring tests of the conversation check, and finding a marker in text as written
// with ASCII letters matched in either case, so that the piece after it is cut from that text.
#pragma once

#include <cstddef>
#include <string_view>

namespace scanner {

inline bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The first position at or after `from` where `needle` occurs, comparing ASCII letters without
// regard to case and every other byte exactly; npos when there is none.
std::size_t find_ignoring_ascii_case(std::string_view text, std::string_view needle,
                                     std::size_t from = 0);

}  // namespace scanner
