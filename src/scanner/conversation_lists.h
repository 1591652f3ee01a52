// The fixed lists the conversation check matches against lower-cased messages. Where a list's
// order decides the outcome (first match wins, results listed in list order), it is binding.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace scanner {

struct DialCodeRow {
  std::string_view country;
  std::string_view dial_code;  // with its "+"
};

struct CurrencyRow {
  std::string_view word_or_symbol;
  std::string_view iso_code;
};

struct CountryCurrencyRow {
  std::string_view country;
  std::string_view iso_code;
};

extern const std::array<DialCodeRow, 61> CountryDialCodes;
extern const std::array<CurrencyRow, 35> CurrencyCodes;
extern const std::array<CountryCurrencyRow, 16> CountryCurrencies;
extern const std::array<std::string_view, 30> AuthorityKeywords;
extern const std::array<std::string_view, 30> FreeMailDomains;
extern const std::array<std::string_view, 10> NameMarkers;
extern const std::array<std::string_view, 18> LinkBrandWords;
extern const std::array<std::string_view, 7> WesternCountries;
extern const std::array<std::string_view, 7> SinglishParticles;
extern const std::array<std::string_view, 3> AttachmentMentions;
extern const std::array<std::string_view, 6> AttachmentMarkers;

// The dial code of a country name of CountryDialCodes, looked up by exact name.
std::optional<std::string_view> dial_code_of(std::string_view country);

// The currency a country is expected to quote in, when it has one.
std::optional<std::string_view> expected_currency_of(std::string_view country);

bool is_free_mail_domain(std::string_view domain);

}  // namespace scanner
