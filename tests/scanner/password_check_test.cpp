/*
 * Pins check_password's whole result record (score, label, findings, suggestions and crack time)
 * by comparing the compact JSON of actual and expected results, so both the values and the list
 * order must match. Expected texts are built from shared constants and two helpers, so each case
 * only chooses which messages appear. Further tests fix the JSON key order and call strength_band
 * on both sides of each label boundary.
 */
#include "scanner/password_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using scanner::PasswordCheckResult;

// Any change to check_password's wording must be copied here, because whole records are compared
// as strings.
const std::string TooShort =
    "Use at least 12 characters — longer passwords are much harder to crack.";
const std::string AddUpper = "Add uppercase letters (A-Z).";
const std::string AddLower = "Add lowercase letters (a-z).";
const std::string AddDigits = "Add digits (0-9).";
const std::string AddSymbols = "Add special characters (!@#$%^&*).";
const std::string AvoidRuns = "Avoid keyboard sequences and alphabetical runs.";
const std::string AvoidCommon = "Avoid common words like 'password' or number sequences.";
const std::string LooksStrong =
    "Your password looks strong! Consider using a password manager to remember it.";
const std::string AllFour = "Uses all 4 character types: lowercase, uppercase, digits, symbols";
const std::string ThreeKinds = "Uses 3 of 4 character types";
const std::string TwoKinds = "Uses 2 of 4 character types — add more variety";
const std::string OneKind = "Only uses 1 character type — very easy to guess";
const std::string Repeated = "Many repeated characters — reduces strength";
const std::string Common = "Contains a commonly used password pattern";

// For example, length_finding(7, "too short") gives "Length: 7 characters (too short)".
std::string length_finding(int n, const char* grade) {
  return "Length: " + std::to_string(n) + " characters (" + grade + ")";
}

// For example, run_finding("qwer") gives Contains sequential pattern "qwer", with the window in
// double quotes.
std::string run_finding(const char* window) {
  return std::string("Contains sequential pattern \"") + window + "\"";
}

// The name is printed when a case fails, to show which row broke.
struct Case {
  const char* name;
  std::string password;
  PasswordCheckResult expected;
};

TEST(CheckPassword, RatesEachCaseAsWholeRecord) {
  // Across these rows, suggestions come in this order: TooShort (only with the "too short" grade),
  // then missing kinds, then one AvoidRuns per run, then AvoidCommon. LooksStrong appears only
  // when no other suggestion does. Scores never go below 0. Single changes show the weights:
  // "kpmqvxnr" scores 20 and "abcdefgh" with one run scores 10, while sixteen letters score 35, or
  // 40 with a final digit. Although a score of 0 would band as Very Weak, the empty password gets
  // "Empty" and "N/A". In the padded case, the four spaces are the only symbols and lift it to all
  // four kinds.
  const std::vector<Case> cases = {
      {"empty",
       "",
       {0, "Empty", {"No password entered."}, {"Enter a password to check its strength."}, "N/A"}},
      {"one space is one symbol",
       " ",
       {10,
        "Very Weak",
        {length_finding(1, "too short"), OneKind},
        {TooShort, AddUpper, AddLower, AddDigits},
        "Instantly"}},
      {"seven lower-case letters",
       "qmzbxtk",
       {10,
        "Very Weak",
        {length_finding(7, "too short"), OneKind},
        {TooShort, AddUpper, AddDigits, AddSymbols},
        "Instantly"}},
      {"sixteen characters of four kinds",
       "Kp7#mQ2$vX9!nR4&",
       {60, "Strong", {length_finding(16, "excellent"), AllFour}, {LooksStrong}, "Decades"}},
      {"four same characters lose the repetition points",
       "aaaa",
       {0,
        "Very Weak",
        {length_finding(4, "too short"), OneKind, Repeated},
        {TooShort, AddUpper, AddDigits, AddSymbols},
        "Instantly"}},
      {"three same characters keep them",
       "aaa",
       {10,
        "Very Weak",
        {length_finding(3, "too short"), OneKind},
        {TooShort, AddUpper, AddDigits, AddSymbols},
        "Instantly"}},
      {"digit run and keyboard row each count",
       "1234qwer",
       {5,
        "Very Weak",
        {length_finding(8, "acceptable"), TwoKinds, run_finding("1234"), run_finding("qwer")},
        {AddUpper, AddSymbols, AvoidRuns, AvoidRuns},
        "Instantly"}},
      {"runs are matched after lower-casing",
       "XQWERz!7",
       {35,
        "Weak",
        {length_finding(8, "acceptable"), AllFour, run_finding("qwer")},
        {AvoidRuns},
        "Hours to days"}},
      {"descending digits are no run",
       "Zy!4321k",
       {45,
        "Moderate",
        {length_finding(8, "acceptable"), AllFour},
        {LooksStrong},
        "Months to years"}},
      {"each sequence counts once, at its first window",
       "abcdefgh",
       {10,
        "Very Weak",
        {length_finding(8, "acceptable"), OneKind, run_finding("abcd")},
        {AddUpper, AddDigits, AddSymbols, AvoidRuns},
        "Instantly"}},
      {"all five sequences",
       "0123qwerasdfzxcvabcd",
       {0,
        "Very Weak",
        {length_finding(20, "excellent"), TwoKinds, run_finding("0123"), run_finding("qwer"),
         run_finding("asdf"), run_finding("zxcv"), run_finding("abcd")},
        {AddUpper, AddSymbols, AvoidRuns, AvoidRuns, AvoidRuns, AvoidRuns, AvoidRuns},
        "Instantly"}},
      {"password1 is one common match",
       "password1",
       {0,
        "Very Weak",
        {length_finding(9, "acceptable"), TwoKinds, Common},
        {AddUpper, AddSymbols, AvoidCommon},
        "Instantly"}},
      {"common fragments are matched after lower-casing",
       "Xy!9ADMINzz",
       {15,
        "Very Weak",
        {length_finding(11, "acceptable"), AllFour, Common},
        {AvoidCommon},
        "Instantly"}},
      {"a run and a common fragment below zero",
       "123456",
       {0,
        "Very Weak",
        {length_finding(6, "too short"), OneKind, run_finding("1234"), Common},
        {TooShort, AddUpper, AddLower, AddSymbols, AvoidRuns, AvoidCommon},
        "Instantly"}},
      {"accented letters are symbols and single characters",
       "Ünïcødé€ab12",
       {45, "Moderate", {length_finding(12, "good"), ThreeKinds}, {AddUpper}, "Months to years"}},
      {"each emoji is one character",
       "🔑🔑🔑🔑",
       {0,
        "Very Weak",
        {length_finding(4, "too short"), OneKind, Repeated},
        {TooShort, AddUpper, AddLower, AddDigits},
        "Instantly"}},
      {"blanks around the password are kept",
       "  Kp7mQ2vX9nR4  ",
       {60, "Strong", {length_finding(16, "excellent"), AllFour}, {LooksStrong}, "Decades"}},
      {"sixteen letters of one kind",
       "kpmqvxnrtgwhjblz",
       {35,
        "Weak",
        {length_finding(16, "excellent"), OneKind},
        {AddUpper, AddDigits, AddSymbols},
        "Hours to days"}},
      {"forty is moderate",
       "kpmqvxnrtgwhjbl7",
       {40,
        "Moderate",
        {length_finding(16, "excellent"), TwoKinds},
        {AddUpper, AddSymbols},
        "Months to years"}},
      {"twenty is weak",
       "kpmqvxnr",
       {20,
        "Weak",
        {length_finding(8, "acceptable"), OneKind},
        {AddUpper, AddDigits, AddSymbols},
        "Hours to days"}},
      {"twelve characters of four kinds",
       "Kp7#mQ2$vX9!",
       {55, "Moderate", {length_finding(12, "good"), AllFour}, {LooksStrong}, "Months to years"}},
  };
  // to_compact_json is found through the argument's namespace, since it is called unqualified.
  for (const Case& c : cases) {
    EXPECT_EQ(to_compact_json(scanner::check_password(c.password)), to_compact_json(c.expected))
        << c.name;
  }
}

// Keys follow the record's field order, the same order as the expected braced values above.
TEST(CheckPassword, WritesKeysInRecordOrder) {
  EXPECT_EQ(to_compact_json(scanner::check_password("")),
            R"({"score":0,"label":"Empty","findings":["No password entered."],)"
            R"("suggestions":["Enter a password to check its strength."],"crack_time":"N/A"})");
}

TEST(StrengthBand, GivesLabelAndCrackTimeAtEachBoundary) {
  struct BandCase {
    int score;
    const char* label;
    const char* crack_time;
  };
  // Each pair tests both sides of a boundary: 80 and above, 60–79, 40–59 and 20–39 map to the four
  // upper labels. Everything below 20, negative scores included, is Very Weak.
  const BandCase cases[] = {
      {100, "Very Strong", "Centuries or more"},
      {80, "Very Strong", "Centuries or more"},
      {79, "Strong", "Decades"},
      {60, "Strong", "Decades"},
      {59, "Moderate", "Months to years"},
      {40, "Moderate", "Months to years"},
      {39, "Weak", "Hours to days"},
      {20, "Weak", "Hours to days"},
      {19, "Very Weak", "Instantly"},
      {0, "Very Weak", "Instantly"},
      {-45, "Very Weak", "Instantly"},
  };
  for (const BandCase& c : cases) {
    const auto& band = scanner::strength_band(c.score);
    EXPECT_EQ(band.label, c.label) << c.score;
    EXPECT_EQ(band.crack_time, c.crack_time) << c.score;
  }
}

}  // namespace
