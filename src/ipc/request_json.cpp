#include "ipc/request_json.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t UnicodeEscapeBytes = 6;  // \uXXXX

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The UTF-16 code unit of the \uXXXX escape at `at`, or -1 when none stands there.
long escaped_code_unit(std::string_view text, std::size_t at) {
  if (at + UnicodeEscapeBytes > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t i = at + 2; i < at + UnicodeEscapeBytes; ++i) {
    const int digit = hex_value(text[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool is_high_surrogate(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Where the escapes of lone surrogates start. Outside strings a valid JSON text holds no
// backslash, so every backslash opens an escape, and "\\" is passed over whole.
std::vector<std::size_t> lone_surrogate_escapes(std::string_view text) {
  std::vector<std::size_t> lone;
  for (std::size_t at = 0; at < text.size();) {
    const void* found = std::memchr(text.data() + at, '\\', text.size() - at);
    if (found == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    const long unit = escaped_code_unit(text, at);
    if (unit < 0) {
      at += 2;
    } else if (is_high_surrogate(unit) &&
               is_low_surrogate(escaped_code_unit(text, at + UnicodeEscapeBytes))) {
      at += 2 * UnicodeEscapeBytes;
    } else {
      if (is_high_surrogate(unit) || is_low_surrogate(unit)) lone.push_back(at);
      at += UnicodeEscapeBytes;
    }
  }
  return lone;
}

std::optional<nlohmann::json> parse(std::string_view text) {
  auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<nlohmann::json> parse_request_json(std::string_view text) {
  // The reader takes a NUL byte for the end of its input and would run what stands before it;
  // a NUL is never part of a JSON text (inside a string it must be escaped).
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  const std::vector<std::size_t> lone = lone_surrogate_escapes(text);
  if (lone.empty()) return parse(text);
  // \ufffd is as long as the escape it replaces, so the text keeps its shape.
  std::string mended(text);
  for (std::size_t at : lone) mended.replace(at + 2, 4, "fffd");
  return parse(mended);
}
