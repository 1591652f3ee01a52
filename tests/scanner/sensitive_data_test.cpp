/*
 * Tests the card checksum `luhn_valid` and `find_sensitive_data`, which reports cards, identity
 * numbers, e-mail addresses and phone numbers. Each finding is a masked message built by the
 * helpers below.
 */
#include "scanner/sensitive_data.h"

#include <gtest/gtest.h>

namespace {

// Expected messages: cards and phones show only their last four digits, identity numbers their
// first and last letters around "XXX", and e-mail addresses their local part.
std::string card(std::string last_four) {
  return "Possible credit card number detected (****-****-****-" + last_four + ")";
}
std::string identity(std::string masked) {
  return "Possible Singapore NRIC detected (" + masked + ")";
}
std::string email(std::string local) { return "Email address detected (" + local + "@***)"; }
std::string phone(std::string last_four) {
  return "Possible phone number detected (***-***-" + last_four + ")";
}

TEST(LuhnValid, ChecksDigitCountAndChecksum) {
  // Spaces, dashes and surrounding text are skipped, and 13 to 19 digits are needed. "79927398713"
  // passes the checksum but fails on 11 digits. Nineteen digits with leading zeros pass; twenty
  // fail.
  const std::pair<std::string_view, bool> cases[] = {
      {"4111111111111111", true},        {"4111 1111 1111 1111", true},
      {"4111-1111-1111-1111", true},     {"4111111111111112", false},
      {"4222222222222", true},           {"378282246310005", true},
      {"6011000990139424", true},        {"79927398713", false},
      {"411111111111", false},           {"41111111111111111111", false},
      {"0000000000000", true},           {"0004111111111111111", true},
      {"00004111111111111111", false},   {"", false},
      {"card: 4111111111111111!", true},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(scanner::luhn_valid(text), valid) << text;
}

TEST(FindSensitiveData, ReportsEachKindMaskedInKindThenTextOrder) {
  // Findings are ordered by kind first (card, identity, e-mail, phone) and by position within a
  // kind. A card run is also reported as a phone, but a spaced or dashed card is not reported at
  // all.
  const std::pair<std::string_view, std::vector<std::string>> cases[] = {
      {"no data here", {}},
      // Cards: one unbroken run that passes the checksum; its run is a phone number too.
      {"4111111111111111", {card("1111"), phone("1111")}},
      {"4111111111111112", {phone("1112")}},
      {"4111 1111 1111 1111", {}},
      {"4111-1111-1111-1111", {}},
      {"4222222222222", {card("2222"), phone("2222")}},
      {"41111111111111111111", {phone("1111")}},
      {"x4111111111111111y", {card("1111"), phone("1111")}},
      // Phones: eight digits and more.
      {"1234567", {}},
      {"12345678", {phone("5678")}},
      {"+65 9123 4567 or 6591234567", {phone("4567")}},
      // Identity numbers: not glued to a letter or digit, capitals only.
      {"S1234567D", {identity("SXXXD")}},
      {"NRIC: T7654321Z.", {identity("TXXXZ")}},
      {"(S1234567D)", {identity("SXXXD")}},
      {"xS1234567D", {}},
      {"5S1234567D", {}},
      {"S1234567D5", {}},
      {"S1234567DA", {}},
      {"s1234567d", {}},
      {"S123456D", {}},
      {"S1234567D G7654321K", {identity("SXXXD"), identity("GXXXK")}},
      // E-mail addresses: brackets, commas and quotes stripped, a full stop kept.
      {"mail john.doe@example.com now", {email("john.doe")}},
      {"(jane@example.org), \"bob@example.net\"", {email("jane"), email("bob")}},
      {"write to me@example.com.", {}},
      {"me@localhost", {}},
      {"me@example.", {}},
      {"me@.com", {}},
      {"@example.com", {}},
      {"a@b.c", {email("a")}},
      {"a@b@c.com", {email("a")}},
      {"«élodie@exemple.fr»", {email("élodie")}},
      {"first_last-1@mail.example.sg!", {email("first_last-1")}},
      // Every kind at once, in kind order.
      {"me@x.org 91234567 S1234567D 4111111111111111",
       {card("1111"), identity("SXXXD"), email("me"), phone("4567"), phone("1111")}},
  };
  for (const auto& [text, expected] : cases) {
    // The whole vector is compared, so a missing, extra or reordered finding fails.
    EXPECT_EQ(scanner::find_sensitive_data(text), expected) << text;
  }
}

}  // namespace
