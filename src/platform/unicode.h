// Unicode text services (ICU): the full case mapping and properties the checks rely on.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Full Unicode lower-casing of UTF-8 text (root locale, so final sigma and the like follow
// Unicode's own rules). Ill-formed UTF-8 becomes U+FFFD first.
std::string to_lower(std::string_view utf8);

// The text with Unicode White_Space removed from both ends.
std::string_view trim_white_space(std::string_view utf8);

// The text with every code point for which `dropped` holds removed from both ends.
std::string_view trim_where(std::string_view utf8, bool (*dropped)(char32_t));

// The next maximal run of code points that are not White_Space at or after `offset`, which
// moves past it; nullopt when none is left.
std::optional<std::string_view> next_word(std::string_view utf8, std::size_t& offset);

// How many such runs the text holds, counting no further than `limit`.
std::size_t count_words(std::string_view utf8, std::size_t limit);

// The text unchanged, except that every ill-formed UTF-8 sequence becomes U+FFFD.
std::string valid_utf8(std::string_view bytes);

bool is_white_space(char32_t code_point);
bool is_alphabetic(char32_t code_point);
bool is_uppercase(char32_t code_point);
// A decimal digit, letter-like number or other number (general categories Nd, Nl, No).
bool is_numeric(char32_t code_point);

// Decodes the code point at `offset` and advances it; ill-formed input yields U+FFFD.
char32_t next_code_point(std::string_view utf8, std::size_t& offset);

// The ASCII fast paths read text eight bytes at a time.
using ByteBlock = std::uint64_t;
inline constexpr std::size_t ByteBlockSize = sizeof(ByteBlock);

inline ByteBlock load_byte_block(const char* at) {
  ByteBlock block;
  std::memcpy(&block, at, sizeof block);
  return block;
}

constexpr ByteBlock every_byte(unsigned char value) { return 0x0101010101010101ULL * value; }

// 0x80 in each byte of the block whose value lies in low..high (both below 0x80), 0 in every
// other byte; no carry crosses from one byte to the next, and bytes of 0x80 and above never
// match.
inline ByteBlock ascii_range_mask(ByteBlock block, unsigned char low, unsigned char high) {
  const ByteBlock seven_bits = block & ~every_byte(0x80);
  const ByteBlock at_least_low = seven_bits + every_byte(0x80 - low);
  const ByteBlock above_high = seven_bits + every_byte(0x7F - high);
  return at_least_low & ~above_high & ~block & every_byte(0x80);
}

}  // namespace platform
