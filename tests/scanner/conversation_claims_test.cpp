/*
 * Exercises each claim collector apart from the others: the free functions for email domain,
 * stated age and birth year, and collect_thread_claims for phones, countries, currencies, sender
 * names and links. claims_of builds every message from its text and a lower-cased copy and numbers
 * the messages from 0. Most rows use one message and read the first claim of one kind, and the
 * last test checks the message index of every kind.
 */
#include "scanner/conversation_claims.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/unicode.h"

namespace {

using scanner::ThreadMessage;

scanner::ThreadClaims claims_of(const std::vector<std::string>& texts) {
  std::vector<ThreadMessage> messages;
  // Each message pairs the text as written with its platform::to_lower copy, and each collector
  // reads whichever one its claim needs; names and link texts come back in their original case.
  for (const std::string& text : texts) messages.push_back({text, platform::to_lower(text)});
  return scanner::collect_thread_claims(messages);
}

scanner::ThreadClaims claims_of_one(const std::string& text) { return claims_of({text}); }

std::vector<std::string> texts(const std::vector<std::string_view>& views) {
  return {views.begin(), views.end()};
}

TEST(CollectEmailDomains, TakesTheRunAfterTheFirstAtSign) {
  struct Case {
    std::string text;
    std::optional<std::string> expected;
  };
  // The run after the first '@' comes back lower-cased and keeps a trailing full stop. A run with
  // no dot, or one cut short at once by a non-ASCII byte, gives nothing, and a later address is
  // never tried.
  const Case cases[] = {
      {"mail me at John@Example.COM.", "example.com."},
      {"write to a@b_c-d.e now", "b_c-d.e"},
      {"no address here", std::nullopt},
      {"user@localhost and x@y.com", std::nullopt},
      {"@", std::nullopt},
      {"x@ñ.com", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scanner::collect_email_domains(c.text), c.expected) << c.text;
  }
}

TEST(StatedAge, ReadsTheDigitsBeforeTheFirstYearsOld) {
  struct Case {
    std::string lowered;
    std::optional<std::uint32_t> expected;
  };
  // Ages from 6 to 119 are accepted, leading zeros are dropped, and any white space, a no-break
  // space included, may come before "years old". A hyphen, no digits, or a value past 32 bits
  // gives nothing. Only the first "years old" is read, so a word without digits before it blocks
  // any later age.
  const Case cases[] = {
      {"i am 30 years old", 30},
      {"i am 30  \t years old", 30},
      {"30\u00a0years old", 30},
      {"0030 years old", 30},
      {"6 years old", 6},
      {"119 years old", 119},
      {"5 years old", std::nullopt},
      {"120 years old", std::nullopt},
      {"25-years old", std::nullopt},
      {"years old", std::nullopt},
      {"99999999999 years old", std::nullopt},
      {"4294967296 years old", std::nullopt},
      {"abc years old, 30 years old", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(scanner::stated_age(c.lowered), c.expected) << c.lowered;
}

TEST(StatedBirthYear, ReadsAtMostFourDigitsAfterBornIn) {
  struct Case {
    std::string lowered;
    std::optional<std::uint32_t> expected;
  };
  // The first four digits after "born in" are read and the rest ignored, so 19905 gives 1990.
  // Fewer than four digits, or a non-digit first, give nothing, and 1900 and 2026 lie outside the
  // accepted span.
  const Case cases[] = {
      {"i was born in 1990.", 1990},   {"born in 19905", 1990},
      {"born in 2025", 2025},          {"born in 1901", 1901},
      {"born in 2026", std::nullopt},  {"born in 1900", std::nullopt},
      {"born in 99", std::nullopt},    {"born in", std::nullopt},
      {"born in x1990", std::nullopt}, {"born in 199", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scanner::stated_birth_year(c.lowered), c.expected) << c.lowered;
  }
}

TEST(ThreadClaims, MapsPhoneNumbersToTheLongestDialCode) {
  struct Case {
    std::string text;
    std::vector<std::pair<std::string_view, std::string_view>> expected;
  };
  // The longest listed code wins: "+2348012345" gives +234, while "+12" falls back to +1. A space
  // may follow '+'. A '+' with no digits or no listed code gives nothing, and each number becomes
  // its own entry, in text order.
  const std::vector<Case> cases = {
      {"+1 (555) 0100", {{"+1", "united states"}}},
      {"+ 44", {{"+44", "united kingdom"}}},
      {"+44 20 7946 0000", {{"+44", "united kingdom"}}},
      {"+1-555-0100", {{"+1", "united states"}}},
      {"+971 50 123", {{"+971", "uae"}}},
      {"+2348012345", {{"+234", "nigeria"}}},
      {"+880 17", {{"+880", "bangladesh"}}},
      {"+12", {{"+1", "united states"}}},
      {"+20 2", {{"+20", "egypt"}}},
      {"+9", {}},
      {"+x1 and +", {}},
      {"+7 495 then +65 6", {{"+7", "russia"}, {"+65", "singapore"}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string_view, std::string_view>> found;
    for (const auto& phone : claims_of_one(c.text).phones) {
      EXPECT_EQ(phone.message, 0u);
      found.emplace_back(phone.dial_code, phone.country);
    }
    EXPECT_EQ(found, c.expected) << c.text;
  }
}

TEST(ThreadClaims, FindsCountryNamesBetweenNonLetters) {
  struct Case {
    std::string text;
    std::vector<std::string_view> expected;
  };
  // A name counts only with non-letters on both sides, so "Indian" and "indiana" miss while
  // "dubai-based" and the later "india" match. All of a message's countries share one entry, not
  // in text order.
  const std::vector<Case> cases = {
      {"I am Indian", {}},
      {"I live in Ukraine", {"ukraine"}},
      {"in the UK.", {"uk"}},
      {"I am in the UK and Nigeria", {"nigeria", "uk"}},
      {"usa, canada", {"usa", "canada"}},
      {"dubai-based", {"dubai"}},
      {"New Zealand", {"new zealand"}},
      {"indiana, then india", {"india"}},
      {"ukraine", {"ukraine"}},
  };
  for (const Case& c : cases) {
    const auto claims = claims_of_one(c.text);
    std::vector<std::string_view> found;
    if (!claims.countries.empty()) found = claims.countries.front().countries;
    EXPECT_EQ(found, c.expected) << c.text;
    EXPECT_LE(claims.countries.size(), 1u) << c.text;
  }
}

TEST(ThreadClaims, RecordsEachQuotedCurrencyOnceInRowOrder) {
  struct Case {
    std::string text;
    std::vector<std::string_view> expected;
  };
  // Markers are matched as substrings, so "form please", "dongle" and "Europe" count while "rm50"
  // does not. "S$" also counts as USD. Codes follow a fixed table order, each once per message.
  const std::vector<Case> cases = {
      {"S$ 500", {"USD", "SGD"}},
      {"in singapore dollar", {"USD", "SGD"}},
      {"RM 50", {"MYR"}},
      {"rm50", {}},
      {"fill in the form please", {"MYR"}},
      {"travel in Europe", {"EUR"}},
      {"plug in the dongle", {"VND"}},
      {"₦5000", {"NGN"}},
      {"€5 or £5 or ₹5 or ₱5", {"PHP", "INR", "GBP", "EUR"}},
      {"50 usd and 20 dollars", {"USD"}},
      {"nothing to pay", {}},
  };
  for (const Case& c : cases) {
    const auto claims = claims_of_one(c.text);
    std::vector<std::string_view> found;
    if (!claims.currencies.empty()) found = claims.currencies.front().codes;
    EXPECT_EQ(found, c.expected) << c.text;
  }
}

TEST(ThreadClaims, ReadsTheSenderNameAfterTheFirstMarkerThatGivesOne) {
  struct Case {
    std::string text;
    std::optional<std::string> expected;
  };
  // Markers are tried in a fixed order, not by where they stand, so "Regards," wins over an
  // earlier "Sender:". Lower-case words are skipped, then up to three capitalised words are taken.
  // Blank lines may come in between, a comma or a lower-case word ends the name, apostrophes are
  // dropped, and a lone capital is no name.
  const std::vector<Case> cases = {
      {"My name is Dr. John Smith", "Dr. John Smith"},
      {"Regards, john SMITH", "SMITH"},
      {"i am\nJohn Smith", std::nullopt},
      {"I am here\nJohn Smith", "John Smith"},
      {"MY NAME IS Ann", "Ann"},
      {"I'm Émile Zola", "Émile Zola"},
      {"my name is a\n\n  \nBob", "Bob"},
      {"I am X", std::nullopt},
      {"this is Ann Lee Marie Curie", "Ann Lee Marie"},
      {"Sender: Ann\nRegards, Bob", "Bob"},
      {"I am 30 years old. Regards, Bob", "Bob"},
      {"from: John O'Neil", "John ONeil"},
      {"My name is Ann, call me", "Ann"},
      {"My name is ann Lee x Ray", "Lee"},
      {"my name is ", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto claims = claims_of_one(c.text);
    std::optional<std::string> found;
    if (!claims.names.empty()) found = claims.names.front().name;
    EXPECT_EQ(found, c.expected) << c.text;
  }
}

TEST(ThreadClaims, TakesMarkdownLinksThenAnchorsAsWritten) {
  struct Case {
    std::string text;
    std::vector<std::pair<std::string, std::string>> expected;  // shown text, address
  };
  // Markdown links come before anchors wherever they stand in the text. A markdown link needs "]("
  // with nothing between and a closing ')', and its text runs from the first '['. An anchor needs
  // a lower-case "</a>", and the byte after "href=" is the delimiter that must close the address.
  const std::vector<Case> cases = {
      {"[PayPal](https://evil.com/login)", {{"PayPal", "https://evil.com/login"}}},
      {"[](x) and [y]()", {{"", "x"}, {"y", ""}}},
      {"[a](", {}},
      {"[a]", {}},
      {"[a] (b)", {}},
      {"[a](b", {}},
      {"[", {}},
      {"[x [y](z)", {{"x [y", "z"}}},
      {"[a](b) [c](d)", {{"a", "b"}, {"c", "d"}}},
      {R"(<a href="https://x.com">My Bank</a>)", {{"My Bank", "https://x.com"}}},
      {"<A HREF='y'>T</a>", {{"T", "y"}}},
      {"<A HREF='y'>T</A>", {}},
      {"click <a href=", {}},
      {"<a href=|u|>s</a>", {{"s", "u"}}},
      {R"(<a href="u">s)", {}},
      {R"(<a href="u>s</a>)", {}},
      // A delimiter byte of 128 or more stands for U+0080..U+00FF: 0xC3 of "é" is "Ã".
      {"<a href=éué>s</a>", {}},
      {"<a href=éuÃ>s</a>", {{"s", "\xA9u"}}},
      {R"(<a href='h'>H</a> [M](m) <a  href="i">I</a>)", {{"M", "m"}, {"H", "h"}, {"I", "i"}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& link : claims_of_one(c.text).links) {
      found.emplace_back(link.shown_text, link.address);
    }
    EXPECT_EQ(found, c.expected) << c.text;
  }
}

TEST(ThreadClaims, NumbersEveryClaimByItsMessage) {
  // Indices count from 0 and include messages without claims, like "nothing" at 1; "$5" counts as
  // a currency claim.
  const auto claims = claims_of(
      texts({"a@one.com +44 20", "nothing", "b@two.com in kenya $5", "My name is Ann [x](y)"}));
  ASSERT_EQ(claims.email_domains.size(), 2u);
  EXPECT_EQ(claims.email_domains[0].message, 0u);
  EXPECT_EQ(claims.email_domains[1].message, 2u);
  ASSERT_EQ(claims.phones.size(), 1u);
  EXPECT_EQ(claims.phones[0].message, 0u);
  ASSERT_EQ(claims.countries.size(), 1u);
  EXPECT_EQ(claims.countries[0].message, 2u);
  ASSERT_EQ(claims.currencies.size(), 1u);
  EXPECT_EQ(claims.currencies[0].message, 2u);
  ASSERT_EQ(claims.names.size(), 1u);
  EXPECT_EQ(claims.names[0].message, 3u);
  ASSERT_EQ(claims.links.size(), 1u);
  EXPECT_EQ(claims.links[0].message, 3u);
}

}  // namespace
