/*
 * Tests the word helpers in platform/unicode.h. next_word splits text at Unicode white space.
 * trim_where strips code points matching a predicate from both ends. is_numeric accepts decimal,
 * letter and other numbers. The ASCII shortcuts of is_white_space and is_alphabetic must agree
 * with ICU's binary properties for the first 256 code points.
 */
#include <gtest/gtest.h>

#include <unicode/uchar.h>

#include "platform/unicode.h"

namespace {

// Every word next_word finds, in text order.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t offset = 0;
  while (auto word = platform::next_word(text, offset)) words.push_back(*word);
  return words;
}

TEST(NextWord, KeepsMaximalRunsBetweenUnicodeBlanks) {
  const std::pair<std::string_view, std::vector<std::string_view>> cases[] = {
      {"", {}},
      {" \t\n", {}},
      {"one", {"one"}},
      {"  one  two\tthree\n", {"one", "two", "three"}},
      {"a\u00a0b\u2003c\u3000d", {"a", "b", "c", "d"}},
      {"ünï cödé", {"ünï", "cödé"}},
  };
  for (const auto& [text, words] : cases) {
    EXPECT_EQ(words_of(text), words) << text;
  }
}

bool is_not_letter(char32_t c) { return !platform::is_alphabetic(c); }

TEST(TrimWhere, DropsMatchingCodePointsFromBothEndsOnly) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""}, {"...", ""}, {"«word»", "word"}, {"(a.b)", "a.b"}, {"éa!", "éa"},
  };
  for (const auto& [text, kept] : cases) {
    EXPECT_EQ(platform::trim_where(text, is_not_letter), kept) << text;
  }
}

TEST(IsNumeric, CoversDecimalLetterAndOtherNumbers) {
  for (char32_t c : {U'7', U'\u0663', U'\u2163', U'\u00b2', U'\u2460'}) {
    EXPECT_TRUE(platform::is_numeric(c)) << static_cast<unsigned>(c);
  }
  for (char32_t c : {U'a', U'.', U' ', U'\u00e9'}) {
    EXPECT_FALSE(platform::is_numeric(c)) << static_cast<unsigned>(c);
  }
}

TEST(CharacterProperties, AsciiShortcutsAgreeWithTheUnicodeProperties) {
  // Code points 0 to 0xFF cover ASCII and Latin-1, where the shortcuts answer without ICU.
  for (char32_t c = 0; c < 0x100; ++c) {
    const auto point = static_cast<UChar32>(c);
    EXPECT_EQ(platform::is_white_space(c), u_hasBinaryProperty(point, UCHAR_WHITE_SPACE) != 0)
        << static_cast<unsigned>(c);
    EXPECT_EQ(platform::is_alphabetic(c), u_hasBinaryProperty(point, UCHAR_ALPHABETIC) != 0)
        << static_cast<unsigned>(c);
  }
}

}  // namespace
