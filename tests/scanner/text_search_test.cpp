/*
 * Checks that `find_ignoring_ascii_case` folds only ASCII letters, so "É" never matches "é". It
 * starts at `from`, returns npos when `from` is at or past the end, and finds an empty needle at
 * once.
 */
#include "scanner/text_search.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(FindIgnoringAsciiCase, MatchesAsciiLettersInEitherCaseOnly) {
  constexpr auto npos = std::string_view::npos;
  struct Case {
    std::string_view text;
    std::string_view needle;
    std::size_t from;
    std::size_t expected;
  };
  const Case cases[] = {
      {"Reply-To: x", "reply-to:", 0, 0},
      {"a <A HREF=x", "href=", 0, 5},
      {"My Name Is", "my name is ", 0, npos},
      {"i am, I AM ", "i am ", 0, 6},
      {"ÉCOLE école", "école", 0, 7},
      {"ÉCOLE", "école", 0, npos},
      {"abcabc", "abc", 1, 3},
      {"abc", "abc", 3, npos},
      {"abc", "abc", 7, npos},
      {"ab", "abc", 0, npos},
      {"x", "", 0, 0},
  };
  for (const Case& c : cases) {
    // The result is the match's byte offset. "ÉCOLE " takes 7 bytes, since "É" is two bytes in
    // UTF-8.
    EXPECT_EQ(scanner::find_ignoring_ascii_case(c.text, c.needle, c.from), c.expected)
        << c.text << " / " << c.needle;
  }
}

}  // namespace
