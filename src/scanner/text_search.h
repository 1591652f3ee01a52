// The scanner's plain text tests: substrings, ASCII character classes, and finding a marker in
// text as written with ASCII letters matched in either case, so that the piece after it is
// cut from that text.
#pragma once

#include <cstddef>
#include <string_view>

namespace scanner {

inline bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

inline bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_capital(char c) { return c >= 'A' && c <= 'Z'; }
inline char ascii_lower(char c) {
  return is_ascii_capital(c) ? static_cast<char>(c - 'A' + 'a') : c;
}
inline bool is_ascii_letter(char c) { return is_ascii_capital(c) || (c >= 'a' && c <= 'z'); }
inline bool is_ascii_alphanumeric(char c) { return is_ascii_digit(c) || is_ascii_letter(c); }

// The first position at or after `from` where `needle` occurs, comparing ASCII letters without
// regard to case and every other byte exactly; npos when there is none.
std::size_t find_ignoring_ascii_case(std::string_view text, std::string_view needle,
                                     std::size_t from = 0);

}  // namespace scanner
