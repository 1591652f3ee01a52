/*
 * Checks the scanner's fixed lookup tables. The free-mail list must hold thirty distinct host
 * names made only of lower-case letters, digits, dots and dashes. Both the domain and country
 * lookups match only exact spellings.
 */
#include "scanner/conversation_lists.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string_view>

namespace {

TEST(FreeMailDomains, AreThirtyDistinctLowerCaseHostNames) {
  std::set<std::string_view> distinct(scanner::FreeMailDomains.begin(),
                                      scanner::FreeMailDomains.end());
  EXPECT_EQ(distinct.size(), 30u);
  for (std::string_view domain : scanner::FreeMailDomains) {
    EXPECT_NE(domain.find('.'), std::string_view::npos) << domain;
    for (char c : domain) {
      EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-')
          << domain;
    }
  }
  for (std::string_view domain : {"gmail.com", "yahoo.co.uk", "outlook.com"}) {
    EXPECT_TRUE(scanner::is_free_mail_domain(domain)) << domain;
  }
  // Upper case, a trailing dot and the empty string are all refused, so the domain lookup neither
  // folds case nor trims a final dot.
  for (std::string_view domain : {"Gmail.com", "gmail.com.", "bank.example", ""}) {
    EXPECT_FALSE(scanner::is_free_mail_domain(domain)) << domain;
  }
}

TEST(CountryLists, LookUpByExactName) {
  struct Case {
    std::string_view country;
    std::optional<std::string_view> dial_code;
    std::optional<std::string_view> currency;
  };
  // A country can have a dial code but no expected currency, as dubai, france and peru show. "UK"
  // finds nothing although "uk" finds both values.
  const Case cases[] = {
      {"united states", "+1", "USD"},
      {"canada", "+1", "CAD"},
      {"uk", "+44", "GBP"},
      {"dubai", "+971", std::nullopt},
      {"france", "+33", std::nullopt},
      {"peru", "+51", std::nullopt},
      {"UK", std::nullopt, std::nullopt},
      {"atlantis", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scanner::dial_code_of(c.country), c.dial_code) << c.country;
    EXPECT_EQ(scanner::expected_currency_of(c.country), c.currency) << c.country;
  }
}

}  // namespace
