/*
 * Checks LoweredStretches against a slow reference. For every stretch whose ends fall on ASCII
 * bytes, each word lookup must agree with lower-casing that stretch on its own and then searching
 * it. The texts mix letters outside ASCII with stray bytes that form no whole character.
 */
#include "scanner/conversation_shown_text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "platform/unicode.h"
#include "scanner/text_search.h"

namespace {

bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Every stretch that begins after an ASCII byte and ends at one answers as the lower-casing of
// that stretch alone would.
TEST(LoweredStretches, AnswersAsTheStretchLowerCasedAlone) {
  constexpr std::array<std::string_view, 5> Words = {"bank", "key", "ii", "gov", "a"};
  for (std::string text : {"[Bank] ÉBANK(x) BANKΣ.A",
                           "<KEY \xE2\x84\xAA"
                           "EY İİ>",
                           "ΣGOV:Σ Gov", "x\xC3(BAnK\xE2\x82)", "plain bank text"}) {
    const scanner::LoweredStretches stretches(text, Words);
    for (std::size_t begin = 0; begin <= text.size(); ++begin) {
      // A start just after a non-ASCII byte could fall inside a multi-byte character, so such
      // starts are not asked about.
      if (begin > 0 && !is_ascii(text[begin - 1])) continue;
      for (std::size_t end = begin; end <= text.size(); ++end) {
        // Ends are limited the same way: a stretch may stop only at the text's end or just before
        // an ASCII byte.
        if (end < text.size() && !is_ascii(text[end])) continue;
        const std::string lowered = platform::to_lower(text.substr(begin, end - begin));
        for (std::size_t word = 0; word < Words.size(); ++word) {
          EXPECT_EQ(stretches.contains(begin, end, word), scanner::contains(lowered, Words[word]))
              << text << " [" << begin << ", " << end << ") " << Words[word];
        }
      }
    }
  }
}

}  // namespace
