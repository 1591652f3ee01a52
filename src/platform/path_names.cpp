/*
 * Splits paths into name, parent and extension, and turns raw path bytes into text and back.
 * path_text keeps well-formed UTF-8, doubles each backslash and writes every byte of an ill-formed
 * sequence as \xHH, in upper-case hex. path_from_text undoes both. For example, a literal "\x41"
 * in a path becomes "\\x41" in the text and is read back as the same four characters.
 */
#include "platform/path_names.h"

#include <unicode/utf8.h>

#include <optional>

#include "platform/unicode.h"

namespace platform {
namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

std::optional<unsigned> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

// The byte of an "xHH" at the start of `rest`, for the bytes that path_text escapes.
std::optional<char> escaped_byte(std::string_view rest) {
  if (rest.size() < 3 || rest[0] != 'x') return std::nullopt;
  auto high = hex_digit(rest[1]);
  auto low = hex_digit(rest[2]);
  // A high digit below 8 is refused, so "x41" stays literal; lower-case hex is refused as well.
  if (!high || !low || *high < 8) return std::nullopt;
  return static_cast<char>(*high << 4 | *low);
}

}  // namespace

std::string lowered_extension(std::string_view path) {
  std::string_view name = file_name(path);
  std::size_t dot = name.rfind('.');
  // A leading dot (".bashrc") gives no extension. ".." needs its own test because its last dot is
  // at 1, not 0.
  if (dot == std::string_view::npos || dot == 0 || name == "..") return {};
  std::string_view extension = name.substr(dot + 1);
  // An extension that valid_utf8 changes yields nothing; "a.TXT" gives "txt".
  if (valid_utf8(extension) != extension) return {};
  return to_lower(extension);
}

// With no slash, npos + 1 wraps to 0, so the whole path is the name; "a/b/" gives "".
std::string_view file_name(std::string_view path) { return path.substr(path.rfind('/') + 1); }

std::string parent_folder(std::string_view path) {
  std::size_t slash = path.rfind('/');
  // "name" gives "." and "/x" gives "/".
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string path_text(std::string_view path) {
  std::string text;
  text.reserve(path.size());
  std::size_t offset = 0;
  while (offset < path.size()) {
    const std::size_t start = offset;
    UChar32 c;
    U8_NEXT(path.data(), offset, path.size(), c);
    if (c == '\\') {
      text += "\\\\";
    } else if (c >= 0) {
      text.append(path.substr(start, offset - start));
    } else {
      // U8_NEXT never takes ASCII into an ill-formed sequence, so these bytes are all 0x80 or
      // above: the ones path_from_text reads back.
      for (std::size_t at = start; at < offset; ++at) {
        const auto byte = static_cast<unsigned char>(path[at]);
        text += {'\\', 'x', HexDigits[byte >> 4], HexDigits[byte & 0xF]};
      }
    }
  }
  return text;
}

std::string path_from_text(std::string_view text) {
  std::string path;
  path.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    // A backslash at the very end is copied as it stands.
    if (text[at] == '\\' && at + 1 < text.size()) {
      if (text[at + 1] == '\\') {
        path += '\\';
        ++at;
        continue;
      }
      if (auto byte = escaped_byte(text.substr(at + 1))) {
        path += *byte;
        at += 3;
        continue;
      }
    }
    path += text[at];
  }
  return path;
}

}  // namespace platform
