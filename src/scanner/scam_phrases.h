// The built-in scam phrases the message check looks for, in the order it walks them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace scanner {

struct ScamPhrase {
  std::string_view phrase;  // lower case, ASCII apostrophe
  std::string_view category;
  unsigned weight;
  std::string_view explanation;  // the finding's first part
};

// Web hosts the explanations send the reader to, to verify a claimed payment or authority.
inline constexpr std::string_view MonetaryAuthorityHost = "www.mas.gov.sg";
inline constexpr std::string_view TaxAuthorityHost = "www.iras.gov.sg";
inline constexpr std::string_view PayoutAgencyHost = "www.cdac.org.sg";

inline constexpr std::size_t ScamPhraseCount = 132;

extern const std::array<ScamPhrase, ScamPhraseCount> ScamPhraseTable;

}  // namespace scanner
