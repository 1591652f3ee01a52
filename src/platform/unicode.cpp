#include "platform/unicode.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <memory>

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

std::string to_lower(std::string_view utf8) {
  std::string input = valid_utf8(utf8);
  std::string lowered(input.size() + input.size() / 2 + 16, '\0');
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length =
        ucasemap_utf8ToLower(root_case_map(), lowered.data(), static_cast<int32_t>(lowered.size()),
                             input.data(), static_cast<int32_t>(input.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      lowered.resize(static_cast<std::size_t>(length));
      continue;
    }
    if (U_FAILURE(status)) return input;
    lowered.resize(static_cast<std::size_t>(length));
    return lowered;
  }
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

std::vector<std::string_view> split_at_white_space(std::string_view utf8) {
  std::vector<std::string_view> words;
  std::size_t word_start = 0;
  bool in_word = false;
  for (std::size_t offset = 0; offset < utf8.size();) {
    const std::size_t start = offset;
    const bool blank = is_white_space(next_code_point(utf8, offset));
    if (blank && in_word) words.push_back(utf8.substr(word_start, start - word_start));
    if (!blank && !in_word) word_start = start;
    in_word = !blank;
  }
  if (in_word) words.push_back(utf8.substr(word_start));
  return words;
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
