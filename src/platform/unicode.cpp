#include "platform/unicode.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {
namespace {

const UCaseMap* root_case_map() {
  static const std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<UCaseMap, decltype(&ucasemap_close)>(ucasemap_open("", 0, &status),
                                                                &ucasemap_close);
  }();
  return map.get();
}

bool is_valid_utf8(std::string_view text) {
  std::size_t offset = 0;
  while (offset < text.size()) {
    UChar32 c;
    U8_NEXT(text.data(), offset, text.size(), c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace

char32_t next_code_point(std::string_view utf8, std::size_t& offset) {
  UChar32 c;
  U8_NEXT(utf8.data(), offset, utf8.size(), c);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

std::string valid_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string text;
  text.reserve(bytes.size() + 8);
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    std::size_t start = offset;
    UChar32 c;
    U8_NEXT(bytes.data(), offset, bytes.size(), c);
    if (c < 0) {
      text += "\xEF\xBF\xBD";
    } else {
      text.append(bytes.substr(start, offset - start));
    }
  }
  return text;
}

namespace {

bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Appends ICU's root-locale lower-casing of well-formed UTF-8; on a failure, the text as it is.
void append_icu_lower(std::string& out, std::string_view valid) {
  const std::size_t start = out.size();
  out.resize(start + valid.size() + valid.size() / 2 + 16);
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucasemap_utf8ToLower(
        root_case_map(), out.data() + start, static_cast<int32_t>(out.size() - start), valid.data(),
        static_cast<int32_t>(valid.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(start + static_cast<std::size_t>(length));
      continue;
    }
    if (U_FAILURE(status)) {
      out.resize(start);
      out.append(valid);
      return;
    }
    out.resize(start + static_cast<std::size_t>(length));
    return;
  }
}

void append_lower_of_non_ascii(std::string& out, std::string_view run) {
  if (is_valid_utf8(run)) return append_icu_lower(out, run);
  append_icu_lower(out, valid_utf8(run));
}

// The code point of the well-formed two-byte sequence (U+0080..U+07FF) at `at`, if one is there.
std::optional<char32_t> two_byte_character(std::string_view utf8, std::size_t at) {
  if (at + 1 >= utf8.size()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(utf8[at]);
  const auto trail = static_cast<unsigned char>(utf8[at + 1]);
  if (lead < 0xC2 || lead > 0xDF || (trail & 0xC0) != 0x80) return std::nullopt;
  return static_cast<char32_t>(((lead & 0x1F) << 6) | (trail & 0x3F));
}

// The lower case of every two-byte character, as ICU gives it, worked out once.
const std::vector<std::string>& two_byte_lower_cases() {
  static const std::vector<std::string> table = [] {
    std::vector<std::string> lowered(0x800);
    for (char32_t c = 0x80; c < 0x800; ++c) {
      const char utf8[] = {static_cast<char>(0xC0 | (c >> 6)),
                           static_cast<char>(0x80 | (c & 0x3F))};
      append_icu_lower(lowered[c], std::string_view(utf8, 2));
    }
    return lowered;
  }();
  return table;
}

// ICU's lower case of a run of characters that are neither ASCII nor two bytes long, written
// at `out`; false when it does not fit in `room` bytes or ICU fails.
bool lower_other_run(std::string_view run, char* out, std::size_t room, std::size_t& written) {
  const std::string valid = is_valid_utf8(run) ? std::string() : valid_utf8(run);
  const std::string_view input = valid.empty() ? run : std::string_view(valid);
  UErrorCode status = U_ZERO_ERROR;
  const auto capacity = static_cast<int32_t>(std::min<std::size_t>(room, INT32_MAX));
  const int32_t length = ucasemap_utf8ToLower(root_case_map(), out, capacity, input.data(),
                                              static_cast<int32_t>(input.size()), &status);
  if (U_FAILURE(status)) return false;  // a full buffer is only a warning
  written += static_cast<std::size_t>(length);
  return true;
}

// Every character but the capital sigma lower-cases alone, so ASCII (eight bytes at a time)
// and the two-byte characters take fast paths and ICU sees only the runs of other characters,
// cut at U8_NEXT's steps as in the whole text. False when the lower case does not fit in
// `capacity` bytes or ICU fails.
bool lower_piece_by_piece(std::string_view utf8, std::size_t capacity, std::string& lowered) {
  const auto& two_byte = two_byte_lower_cases();
  bool fitted = true;
  lowered.resize_and_overwrite(capacity, [&](char* out, std::size_t room) {
    std::size_t written = 0;
    for (std::size_t at = 0; at < utf8.size();) {
      if (room - written < ByteBlockSize + 2) {  // enough for any one step but an ICU run
        fitted = false;
        return std::size_t{0};
      }
      if (at + ByteBlockSize <= utf8.size()) {
        const ByteBlock block = load_byte_block(utf8.data() + at);
        if ((block & every_byte(0x80)) == 0) {
          // 0x80 >> 2 is the distance from a capital to its small letter.
          const ByteBlock small = block | (ascii_range_mask(block, 'A', 'Z') >> 2);
          std::memcpy(out + written, &small, sizeof small);
          written += ByteBlockSize;
          at += ByteBlockSize;
          continue;
        }
      }
      if (const char c = utf8[at]; is_ascii(c)) {
        out[written++] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        ++at;
      } else if (auto code_point = two_byte_character(utf8, at)) {
        const std::string& small = two_byte[*code_point];
        std::memcpy(out + written, small.data(), small.size());
        written += small.size();
        at += 2;
      } else {
        std::size_t end = at;
        while (end < utf8.size() && !is_ascii(utf8[end]) && !two_byte_character(utf8, end)) {
          UChar32 ignored;
          U8_NEXT(utf8.data(), end, utf8.size(), ignored);
        }
        if (!lower_other_run(utf8.substr(at, end - at), out + written, room - written, written)) {
          fitted = false;
          return std::size_t{0};
        }
        at = end;
      }
    }
    return written;
  });
  return fitted;
}

}  // namespace

std::string to_lower(std::string_view utf8) {
  std::string lowered;
  // The capital sigma's lower case depends on its neighbours, even across ASCII punctuation:
  // a text that holds one is lower-cased whole.
  if (utf8.find("\xCE\xA3") == std::string_view::npos) {
    // Most text lower-cases to the same length; only then is the room of the longest lower
    // case (one and a half times, as for U+0130) needed.
    constexpr std::size_t Slack = 16;
    if (lower_piece_by_piece(utf8, utf8.size() + Slack, lowered)) return lowered;
    if (lower_piece_by_piece(utf8, utf8.size() + utf8.size() / 2 + Slack, lowered)) return lowered;
  }
  lowered.clear();
  append_lower_of_non_ascii(lowered, utf8);
  return lowered;
}

std::string_view trim_where(std::string_view utf8, bool (*dropped)(char32_t)) {
  std::size_t begin = 0;
  while (begin < utf8.size()) {
    std::size_t next = begin;
    if (!dropped(next_code_point(utf8, next))) break;
    begin = next;
  }
  std::size_t end = utf8.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80) --start;
    std::size_t probe = start;
    if (!dropped(next_code_point(utf8, probe)) || probe != end) break;
    end = start;
  }
  return utf8.substr(begin, end - begin);
}

std::string_view trim_white_space(std::string_view utf8) {
  return trim_where(utf8, is_white_space);
}

namespace {

enum class ByteKind : std::uint8_t { AsciiOther, AsciiWhiteSpace, NonAscii };

constexpr std::array<ByteKind, 256> ByteKinds = [] {
  std::array<ByteKind, 256> kinds{};
  for (int byte = 0; byte < 256; ++byte) {
    kinds[byte] = byte >= 0x80                                    ? ByteKind::NonAscii
                  : byte == ' ' || (byte >= '\t' && byte <= '\r') ? ByteKind::AsciiWhiteSpace
                                                                  : ByteKind::AsciiOther;
  }
  return kinds;
}();

// Moves `offset` past the code points that are (for `white` true) or are not White_Space.
// ASCII is decided by a table, without decoding.
void skip_while(std::string_view utf8, std::size_t& offset, bool white) {
  const ByteKind passed = white ? ByteKind::AsciiWhiteSpace : ByteKind::AsciiOther;
  while (offset < utf8.size()) {
    const ByteKind kind = ByteKinds[static_cast<unsigned char>(utf8[offset])];
    if (kind == passed) {
      ++offset;
      continue;
    }
    if (kind != ByteKind::NonAscii) return;
    std::size_t next = offset;
    if (is_white_space(next_code_point(utf8, next)) != white) return;
    offset = next;
  }
}

}  // namespace

std::optional<std::string_view> next_word(std::string_view utf8, std::size_t& offset) {
  skip_while(utf8, offset, true);
  if (offset >= utf8.size()) return std::nullopt;
  const std::size_t start = offset;
  skip_while(utf8, offset, false);
  return utf8.substr(start, offset - start);
}

std::size_t count_words(std::string_view utf8, std::size_t limit) {
  std::size_t count = 0;
  std::size_t offset = 0;
  while (count < limit && next_word(utf8, offset)) ++count;
  return count;
}

bool is_white_space(char32_t code_point) {
  // Most text is ASCII, where White_Space is the tab to carriage-return controls and the space.
  if (code_point < 0x80) return code_point == U' ' || (code_point >= U'\t' && code_point <= U'\r');
  return u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_WHITE_SPACE);
}

bool is_alphabetic(char32_t code_point) {
  if (code_point < 0x80) {
    return (code_point >= U'a' && code_point <= U'z') || (code_point >= U'A' && code_point <= U'Z');
  }
  return u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_ALPHABETIC);
}

bool is_uppercase(char32_t code_point) {
  return u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_UPPERCASE);
}

bool is_numeric(char32_t code_point) {
  const auto category = u_charType(static_cast<UChar32>(code_point));
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
         category == U_OTHER_NUMBER;
}

}  // namespace platform
