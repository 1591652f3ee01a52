/*
 * Rates a password as typed and returns a score from 0 to 100, a strength band, findings and
 * suggestions. check_password decodes it once into code points to count characters, distinct
 * characters and character classes. Length and variety add points; repetition, keyboard or
 * alphabet runs and common fragments subtract them. The runs and fragments are matched on a
 * lowercased copy. The clamped score then selects a band through strength_band, and write_json
 * serialises the record.
 */
#include "scanner/password_check.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <unordered_set>

#include "platform/unicode.h"

namespace scanner {
namespace {

// Every 4-character window of each row is tested, so "abcd" hits the alphabet row and "1234" the
// digit row.
constexpr std::array<std::string_view, 5> KeyboardSequences{
    "0123456789", "qwertyuiop", "asdfghjkl", "zxcvbnm", "abcdefghijklmnopqrstuvwxyz"};

// Matched as substrings of the lowercased password, so "MyPassword99" contains "password". Any
// number of hits costs a single 30-point penalty.
constexpr std::array<std::string_view, 18> CommonPasswords{
    "password",  "123456",   "qwerty", "admin",  "letmein", "welcome",
    "monkey",    "dragon",   "master", "login",  "abc123",  "password1",
    "123456789", "12345678", "12345",  "111111", "1234567", "1234567890"};

constexpr std::size_t RunWindow = 4;
// Applies when distinct code points divided by total code points is below 0.3: "aaaaaaaaaa" gives
// 1 / 10 and is penalised, while "aaab" gives 2 / 4 and is not.
constexpr double RepeatedRatioLimit = 0.3;

// Highest band first; the first band whose lowest score is reached applies.
constexpr std::array<StrengthBand, 5> StrengthBands{{
    {80, "Very Strong", "Centuries or more"},
    {60, "Strong", "Decades"},
    {40, "Moderate", "Months to years"},
    {20, "Weak", "Hours to days"},
    {std::numeric_limits<int>::min(), "Very Weak", "Instantly"},
}};

struct CharacterClasses {
  bool lower = false;
  bool upper = false;
  bool digit = false;
  // Every code point outside ASCII letters and digits, including non-ASCII letters such as 'é',
  // counts as a symbol.
  bool symbol = false;  // anything that is not an ASCII letter or digit

  // Each decoded code point sets exactly one flag, so a nonempty password counts between 1 and 4
  // kinds.
  int count() const { return int{lower} + int{upper} + int{digit} + int{symbol}; }
};

// characters counts code points, not bytes: a two-byte 'é' adds one. Only the shortest tier adds a
// suggestion.
void add_length_points(std::size_t characters, PasswordCheckResult& result, int& score) {
  const std::string prefix = "Length: " + std::to_string(characters) + " characters ";
  if (characters >= 16) {
    score += 30;
    result.findings.push_back(prefix + "(excellent)");
  } else if (characters >= 12) {
    score += 25;
    result.findings.push_back(prefix + "(good)");
  } else if (characters >= 8) {
    score += 15;
    result.findings.push_back(prefix + "(acceptable)");
  } else {
    score += 5;
    result.findings.push_back(prefix + "(too short)");
    result.suggestions.push_back(
        "Use at least 12 characters — longer passwords are much harder to crack.");
  }
}

// The points depend on how many kinds are used, while a suggestion is added for each missing kind
// separately.
void add_variety_points(const CharacterClasses& classes, PasswordCheckResult& result, int& score) {
  const int kinds = classes.count();
  switch (kinds) {
    case 4:
      score += 30;
      result.findings.push_back(
          "Uses all 4 character types: lowercase, uppercase, digits, symbols");
      break;
    case 3:
      score += 20;
      result.findings.push_back("Uses 3 of 4 character types");
      break;
    case 2:
      score += 10;
      result.findings.push_back("Uses 2 of 4 character types — add more variety");
      break;
    default:
      score += 5;
      result.findings.push_back("Only uses 1 character type — very easy to guess");
      break;
  }
  if (!classes.upper) result.suggestions.push_back("Add uppercase letters (A-Z).");
  if (!classes.lower) result.suggestions.push_back("Add lowercase letters (a-z).");
  if (!classes.digit) result.suggestions.push_back("Add digits (0-9).");
  if (!classes.symbol) result.suggestions.push_back("Add special characters (!@#$%^&*).");
}

// The break limits the penalty to one window per sequence, so "abcd1234" costs 20 points: one
// window from the alphabet row and one from the digit row. All five rows together can subtract at
// most 50.
void subtract_runs(std::string_view lowered, PasswordCheckResult& result, int& score) {
  for (std::string_view sequence : KeyboardSequences) {
    for (std::size_t start = 0; start + RunWindow <= sequence.size(); ++start) {
      const std::string_view window = sequence.substr(start, RunWindow);
      if (lowered.find(window) == std::string_view::npos) continue;
      score -= 10;
      result.findings.push_back("Contains sequential pattern \"" + std::string(window) + "\"");
      result.suggestions.push_back("Avoid keyboard sequences and alphabetical runs.");
      break;
    }
  }
}

}  // namespace

// The last band's lowest score is the smallest int, so find_if always reaches a band and the
// dereference has a target. The bands must stay in descending order, or a higher band would never
// be chosen.
const StrengthBand& strength_band(int score) {
  return *std::find_if(StrengthBands.begin(), StrengthBands.end(),
                       [score](const StrengthBand& band) { return score >= band.lowest_score; });
}

void write_json(JsonWriter& writer, const PasswordCheckResult& result) {
  writer.begin_object();
  writer.key("score").integer(result.score);
  writer.key("label").string(result.label);
  writer.key("findings").string_array(result.findings);
  writer.key("suggestions").string_array(result.suggestions);
  writer.key("crack_time").string(result.crack_time);
  writer.end_object();
}

PasswordCheckResult check_password(std::string_view password) {
  PasswordCheckResult result;
  // An empty password returns before any scoring, with score 0 and its own "Empty" label rather
  // than a band's label.
  if (password.empty()) {
    result.label = "Empty";
    result.findings = {"No password entered."};
    result.suggestions = {"Enter a password to check its strength."};
    result.crack_time = "N/A";
    return result;
  }

  CharacterClasses classes;
  std::unordered_set<char32_t> distinct;
  std::size_t characters = 0;
  // next_code_point advances offset past each decoded character; the loop relies on that to make
  // progress.
  for (std::size_t offset = 0; offset < password.size();) {
    const char32_t c = platform::next_code_point(password, offset);
    ++characters;
    distinct.insert(c);
    if (c >= U'a' && c <= U'z') {
      classes.lower = true;
    } else if (c >= U'A' && c <= U'Z') {
      classes.upper = true;
    } else if (c >= U'0' && c <= U'9') {
      classes.digit = true;
    } else {
      classes.symbol = true;
    }
  }

  int score = 0;  // may go below 0 before the final clamp
  add_length_points(characters, result, score);
  add_variety_points(classes, result, score);

  // characters is at least 1 here, because an empty password has already returned, so the division
  // has a nonzero divisor.
  if (static_cast<double>(distinct.size()) / static_cast<double>(characters) < RepeatedRatioLimit) {
    score -= 15;
    result.findings.push_back("Many repeated characters — reduces strength");
  }

  // Only the run and common-fragment checks use the lowercased copy, so "QWERTY" matches "qwer".
  const std::string lowered = platform::to_lower(password);
  subtract_runs(lowered, result, score);

  // Example: "password1" fails the repetition check, ascends no run and contains "password", so it
  // scores 15 + 10 − 30 = −5, which is clamped to 0.
  const bool common = std::any_of(CommonPasswords.begin(), CommonPasswords.end(),
                                  [&lowered](std::string_view fragment) {
                                    return lowered.find(fragment) != std::string::npos;
                                  });
  if (common) {
    score -= 30;
    result.findings.push_back("Contains a commonly used password pattern");
    result.suggestions.push_back("Avoid common words like 'password' or number sequences.");
  }

  // The score can go as low as 5 + 5 − 15 − 50 − 30 = −85 before clamping; the band is chosen from
  // the clamped value.
  result.score = std::clamp(score, 0, 100);
  const StrengthBand& band = strength_band(result.score);
  result.label = band.label;
  result.crack_time = band.crack_time;
  // Suggestions stay empty only with 8 or more characters, all four kinds and no run or common
  // fragment; the repetition penalty never adds a suggestion.
  if (result.suggestions.empty()) {
    result.suggestions = {
        "Your password looks strong! Consider using a password manager to remember it."};
  }
  return result;
}

}  // namespace scanner
