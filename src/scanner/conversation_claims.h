// What the sender says about themselves in each message of a conversation: e-mail domain,
// phone numbers, countries, currencies, name, links, age and birth year.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scanner {

// Messages are numbered from 0 in the order of splitting.
struct PhoneClaim {
  std::size_t message;
  std::string_view dial_code;  // as CountryDialCodes writes it, with its "+"
  std::string_view country;    // the first row of that code
};

struct CountryClaim {
  std::size_t message;
  std::vector<std::string_view> countries;  // in CountryDialCodes order
};

struct CurrencyClaim {
  std::size_t message;
  std::vector<std::string_view> codes;  // distinct, in CurrencyCodes row order
};

struct NameClaim {
  std::size_t message;
  std::string name;
};

struct DomainClaim {
  std::size_t message;
  std::string domain;
};

// The shown text and the address view the message's text as ThreadClaims::link_sources holds
// it: the shown texts of nested anchors overlap, so copies of them could grow as the square of
// the message.
struct LinkClaim {
  std::size_t message;
  std::string_view shown_text;
  std::string_view address;
};

// The text of a message that gives links, held once for all of its links.
struct LinkSource {
  std::size_t message;
  std::unique_ptr<const std::string> text;
};

struct ThreadClaims {
  std::vector<PhoneClaim> phones;
  std::vector<CountryClaim> countries;
  std::vector<CurrencyClaim> currencies;
  std::vector<NameClaim> names;
  std::vector<DomainClaim> email_domains;
  std::deque<LinkClaim> links;           // grown without moving: a paste may hold one a few bytes
  std::vector<LinkSource> link_sources;  // in message order
};

// A message as written and its full Unicode lower-case form.
struct ThreadMessage {
  std::string text;
  std::string lowered;
};

ThreadClaims collect_thread_claims(const std::vector<ThreadMessage>& messages);

// The domain after the text's first "@": the run of ASCII letters, digits, "-", "." and "_"
// of the lower-cased text, when it holds a "."; later "@" are not examined.
std::optional<std::string> collect_email_domains(std::string_view text);

// The age before the first "years old" of a lower-cased message, when it is 6..119.
std::optional<std::uint32_t> stated_age(std::string_view lowered);

// The (at most four) digits after the first "born in " of a lower-cased message, when they
// make a year of 1901..2025.
std::optional<std::uint32_t> stated_birth_year(std::string_view lowered);

}  // namespace scanner
