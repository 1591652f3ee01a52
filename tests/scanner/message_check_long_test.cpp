// Long messages: the form counts and the detectors keep their answers however long the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "scanner/message_check.h"

namespace {

// The findings are compared by exact string equality, so these texts must match check_message's
// wording character for character.
const std::string Shouting = "Message is mostly UPPERCASE — a pressure / shouting pattern";
const std::string Exclamations = "Excessive exclamation marks — a pressure pattern";

bool has(const std::vector<std::string>& list, const std::string& entry) {
  return std::ranges::find(list, entry) != list.end();
}

TEST(CheckMessageLong, CountsCapitalsAndMarksOverAnyLength) {
  struct Case {
    std::string text;
    bool shouting;
    bool exclamations;
  };
  // In each step, i adds 'Q' while i < capitals and 'q' while i < small, then adds filler. For
  // example, mixed(2, 1, " ") gives "Qq Q ".
  const auto mixed = [](std::size_t capitals, std::size_t small, const std::string& filler) {
    std::string text;
    for (std::size_t i = 0; i < std::max(capitals, small); ++i) {
      if (i < capitals) text += 'Q';
      if (i < small) text += 'q';
      text += filler;
    }
    return text;
  };
  // One more capital than small letters reports shouting, and a tie does not. Two trailing marks
  // after a million capitals are not excessive, while three after a million small letters are.
  const std::vector<Case> cases = {
      {mixed(100'001, 100'000, " "), true, false},
      {mixed(100'000, 100'000, " "), false, false},
      {mixed(99'999, 100'000, "é "), false, false},
      {mixed(70'000, 3, "!"), true, true},
      {std::string(1'000'000, 'Z') + "!!", true, false},
      {std::string(999'999, 'a') + "Ü!!!", false, true},
  };
  for (const Case& c : cases) {
    const auto result = scanner::check_message(c.text);
    EXPECT_EQ(has(result.findings, Shouting), c.shouting) << c.text.size();
    EXPECT_EQ(has(result.findings, Exclamations), c.exclamations) << c.text.size();
  }
}

// Addresses are found from their '@', whatever white space stands between the words.
TEST(CheckMessageLong, FindsEveryAddressAmongManyWords) {
  std::string text;
  std::vector<std::string> expected;
  // The blanks are written in UTF-8: a space, a tab, a no-break space, an ideographic space, a
  // CR/LF pair, and a line separator followed by a space. The expression blanks[i % 5] never picks
  // the last one.
  const std::vector<std::string> blanks = {" ", "\t", "\u00a0", "\u3000", "\n\r", "\u2028 "};
  for (int i = 0; i < 5000; ++i) {
    const std::string local = "user" + std::to_string(i);
    text += "word" + blanks[i % blanks.size()] + "(" + local + "@mail.example)" +
            blanks[(i / 7) % blanks.size()] + "no@at" + blanks[i % 5] + "x@@y.z ";
    expected.push_back("Email address detected (" + local + "@***)");
    expected.push_back("Email address detected (x@***)");
  }
  // Exact equality needs the entries in text order, with none missing or extra.
  EXPECT_EQ(scanner::check_message(text).sensitive_data, expected);
}

}  // namespace
