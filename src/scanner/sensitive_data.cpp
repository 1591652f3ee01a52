#include "scanner/sensitive_data.h"

#include "platform/unicode.h"
#include "scanner/text_search.h"

namespace scanner {
namespace {

constexpr std::size_t MinCardDigits = 13;
constexpr std::size_t MaxCardDigits = 19;
constexpr std::size_t MinPhoneDigits = 8;
constexpr std::size_t IdentityNumberBytes = 9;

// The maximal runs of ASCII digits; every other byte ends a run.
std::vector<std::string_view> digit_runs(std::string_view text) {
  std::vector<std::string_view> runs;
  std::size_t at = 0;
  while (at < text.size()) {
    if (!is_ascii_digit(text[at])) {
      ++at;
      continue;
    }
    std::size_t start = at;
    while (at < text.size() && is_ascii_digit(text[at])) ++at;
    runs.push_back(text.substr(start, at - start));
  }
  return runs;
}

std::string_view last_four(std::string_view digits) { return digits.substr(digits.size() - 4); }

void find_cards(const std::vector<std::string_view>& runs, std::vector<std::string>& found) {
  for (std::string_view run : runs) {
    if (run.size() >= MinCardDigits && luhn_valid(run)) {
      found.push_back("Possible credit card number detected (****-****-****-" +
                      std::string(last_four(run)) + ")");
    }
  }
}

// A capital, seven digits and a capital, not glued to a letter or digit on either side.
void find_identity_numbers(std::string_view text, std::vector<std::string>& found) {
  for (std::size_t at = 0; at + IdentityNumberBytes <= text.size(); ++at) {
    std::string_view candidate = text.substr(at, IdentityNumberBytes);
    if (!is_ascii_capital(candidate.front()) || !is_ascii_capital(candidate.back())) continue;
    bool digits = true;
    for (std::size_t i = 1; i + 1 < IdentityNumberBytes; ++i)
      digits &= is_ascii_digit(candidate[i]);
    if (!digits) continue;
    if (at > 0 && is_ascii_alphanumeric(text[at - 1])) continue;
    const std::size_t after = at + IdentityNumberBytes;
    if (after < text.size() && is_ascii_alphanumeric(text[after])) continue;
    found.push_back("Possible Singapore NRIC detected (" + std::string(1, candidate.front()) +
                    "XXX" + std::string(1, candidate.back()) + ")");
  }
}

// Characters that cannot belong to an address, stripped from both ends of a word.
bool outside_address(char32_t c) {
  return !(platform::is_alphabetic(c) || platform::is_numeric(c) || c == U'@' || c == U'.' ||
           c == U'-' || c == U'_');
}

void find_email_addresses(std::string_view text, std::vector<std::string>& found) {
  for (std::string_view word : platform::split_at_white_space(text)) {
    std::string_view address = platform::trim_where(word, outside_address);
    const std::size_t at = address.find('@');
    if (at == std::string_view::npos || at == 0) continue;
    std::string_view domain = address.substr(at + 1);
    const std::size_t last_dot = domain.rfind('.');
    if (last_dot == std::string_view::npos || last_dot == 0 || last_dot + 1 == domain.size()) {
      continue;
    }
    found.push_back("Email address detected (" + std::string(address.substr(0, at)) + "@***)");
  }
}

void find_phone_numbers(const std::vector<std::string_view>& runs,
                        std::vector<std::string>& found) {
  for (std::string_view run : runs) {
    if (run.size() >= MinPhoneDigits) {
      found.push_back("Possible phone number detected (***-***-" + std::string(last_four(run)) +
                      ")");
    }
  }
}

}  // namespace

bool luhn_valid(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (is_ascii_digit(c)) digits.push_back(c);
  }
  if (digits.size() < MinCardDigits || digits.size() > MaxCardDigits) return false;
  int sum = 0;
  bool doubled = false;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it, doubled = !doubled) {
    int value = *it - '0';
    if (doubled) value = value * 2 > 9 ? value * 2 - 9 : value * 2;
    sum += value;
  }
  return sum % 10 == 0;
}

std::vector<std::string> find_sensitive_data(std::string_view text) {
  const std::vector<std::string_view> runs = digit_runs(text);
  std::vector<std::string> found;
  find_cards(runs, found);
  find_identity_numbers(text, found);
  find_email_addresses(text, found);
  find_phone_numbers(runs, found);
  return found;
}

}  // namespace scanner
