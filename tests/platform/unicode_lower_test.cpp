/*
 * Checks platform::to_lower against ICU's root-locale lower-casing of the whole text in one call.
 * The texts include ones whose lowered form is longer than the input, final-sigma contexts,
 * title-case digraphs and characters outside the Basic Multilingual Plane. For ill-formed input,
 * the expected result is ICU lowering the text after valid_utf8 has repaired it.
 */
#include <gtest/gtest.h>
#include <unicode/ucasemap.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/unicode.h"

namespace {

// ICU's root-locale lower-casing of the whole text in one call.
std::string icu_lower_case(const std::string& valid) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status),
                                                           &ucasemap_close);
  // The buffer leaves room for the lowered text to outgrow its input. Each two-byte İ lowers to
  // three bytes.
  std::string lowered(valid.size() * 3 + 16, '\0');
  const int32_t length =
      ucasemap_utf8ToLower(map.get(), lowered.data(), static_cast<int32_t>(lowered.size()),
                           valid.data(), static_cast<int32_t>(valid.size()), &status);
  // The length ICU returns is the number of lowered bytes, so the padding is cut off.
  lowered.resize(static_cast<std::size_t>(length));
  return lowered;
}

// The fast paths for ASCII and two-byte characters answer as ICU does on the whole text.
TEST(UnicodeLowerCase, AnswersAsIcuOnTheWholeText) {
  // A thousand İ lower to 3000 bytes from 2000, so any fast path that sizes its output from the
  // input must grow.
  std::string grows;  // every İ lower-cases to three bytes
  for (int i = 0; i < 1000; ++i) grows += "İ";
  // A capital sigma lowers to a final form at a word's end and to the ordinary form elsewhere, so
  // the Σ cases check context: a lone Σ, a Σ after a letter and before a dot, and a Σ followed by
  // a letter.
  for (const std::string& text : std::vector<std::string>{grows,
                                                          grows + "ΑΣ",
                                                          "",
                                                          "PLAIN ASCII, With Marks!",
                                                          "ÀÉÎÕÜ naïve FAÇADE",
                                                          "İSTANBUL İi",
                                                          "\xE2\x84\xAA"
                                                          "ELVIN",
                                                          "ΟΔΥΣΣΕΥΣ",
                                                          "A.Σ. b",
                                                          "ΑΣ",
                                                          "Σ",
                                                          "x Σa",
                                                          "ΣΑΣ ΣΑΣ.",
                                                          "ДОБРЫЙ ДЕНЬ",
                                                          "ＦＵＬＬ ＷＩＤＴＨ",
                                                          "ǅungla ǈ ǋ",
                                                          "ẞ STRASSE",
                                                          "Ⱥ Ⱦ 𐐀𐐁",
                                                          "mixed Ω Å ΆΈΉ 😀 ǄǇǊ",
                                                          "ß ŉ ǰ ΐ"}) {
    EXPECT_EQ(platform::to_lower(text), icu_lower_case(text)) << text;
  }
}

TEST(UnicodeLowerCase, ReplacesIllFormedSequencesFirst) {
  for (std::string text : {"A\xC3(B", "\xE2\x82 C",
                           "\xC3\xC3\xA9"
                           "D",
                           "\xFF\xFE", "\xCE", "É\x80Σ"}) {
    // The expected result comes from the repaired text, so to_lower must replace each ill-formed
    // sequence before lowering rather than pass its bytes through.
    EXPECT_EQ(platform::to_lower(text), icu_lower_case(platform::valid_utf8(text))) << text;
  }
}

}  // namespace
