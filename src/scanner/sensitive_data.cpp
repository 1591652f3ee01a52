#include "scanner/sensitive_data.h"

#include <string.h>

#include <algorithm>
#include <iterator>

#include "platform/unicode.h"
#include "scanner/text_search.h"

namespace scanner {
namespace {

constexpr std::size_t MinCardDigits = 13;
constexpr std::size_t MaxCardDigits = 19;
constexpr std::size_t MinPhoneDigits = 8;
constexpr std::size_t IdentityNumberBytes = 9;

std::string_view last_four(std::string_view digits) { return digits.substr(digits.size() - 4); }

// One allocation a finding: a huge message may give hundreds of thousands.
std::string finding(std::string_view before, std::string_view value, std::string_view after) {
  std::string text;
  text.reserve(before.size() + value.size() + after.size());
  return text.append(before).append(value).append(after);
}

// The findings of the three detectors that read maximal runs of ASCII digits (every other byte
// ends a run), each kind in text order, gathered in one pass over the text.
struct DigitRunFindings {
  std::vector<std::string> cards;
  std::vector<std::string> identity_numbers;
  std::vector<std::string> phones;
};

// A capital, seven digits and a capital, not glued to a letter or digit on either side: the
// seven digits are then a whole run, with a capital on each side.
bool is_identity_number(std::string_view text, std::size_t run_start, std::size_t run_end) {
  if (run_end - run_start != IdentityNumberBytes - 2) return false;
  if (run_start == 0 || run_end == text.size()) return false;
  if (!is_ascii_capital(text[run_start - 1]) || !is_ascii_capital(text[run_end])) return false;
  if (run_start >= 2 && is_ascii_alphanumeric(text[run_start - 2])) return false;
  return run_end + 1 == text.size() || !is_ascii_alphanumeric(text[run_end + 1]);
}

DigitRunFindings find_in_digit_runs(std::string_view text) {
  DigitRunFindings found;
  for (std::size_t at = 0; at < text.size();) {
    if (at + platform::ByteBlockSize <= text.size() &&
        platform::ascii_range_mask(platform::load_byte_block(text.data() + at), '0', '9') == 0) {
      at += platform::ByteBlockSize;  // most text holds few digits
      continue;
    }
    if (!is_ascii_digit(text[at])) {
      ++at;
      continue;
    }
    const std::size_t start = at;
    while (at < text.size() && is_ascii_digit(text[at])) ++at;
    const std::string_view run = text.substr(start, at - start);
    if (run.size() >= MinCardDigits && run.size() <= MaxCardDigits && luhn_valid(run)) {
      found.cards.push_back(
          finding("Possible credit card number detected (****-****-****-", last_four(run), ")"));
    }
    if (is_identity_number(text, start, at)) {
      const char masked[] = {text[start - 1], 'X', 'X', 'X', text[at]};
      found.identity_numbers.push_back(finding("Possible Singapore NRIC detected (",
                                               std::string_view(masked, sizeof masked), ")"));
    }
    if (run.size() >= MinPhoneDigits) {
      found.phones.push_back(
          finding("Possible phone number detected (***-***-", last_four(run), ")"));
    }
  }
  return found;
}

// Characters that cannot belong to an address, stripped from both ends of a word.
bool outside_address(char32_t c) {
  return !(platform::is_alphabetic(c) || platform::is_numeric(c) || c == U'@' || c == U'.' ||
           c == U'-' || c == U'_');
}

void check_address(std::string_view word, std::vector<std::string>& found) {
  std::string_view address = platform::trim_where(word, outside_address);
  const std::size_t at = address.find('@');
  if (at == std::string_view::npos || at == 0) return;
  std::string_view domain = address.substr(at + 1);
  const std::size_t last_dot = domain.rfind('.');
  if (last_dot == std::string_view::npos || last_dot == 0 || last_dot + 1 == domain.size()) {
    return;
  }
  found.push_back(finding("Email address detected (", address.substr(0, at), "@***)"));
}

bool is_ascii_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Only a word that holds an '@' can be an address, so the words are not walked one by one:
// each '@' is found directly, and its word starts after the last ASCII blank before it (an
// ASCII byte always stands alone in UTF-8, so no word crosses it) or, across other white
// space, at a later word that the walk from there reaches.
void find_email_addresses(std::string_view text, std::vector<std::string>& found) {
  std::size_t walked = 0;  // where the last word looked at ended
  for (std::size_t at_sign; (at_sign = text.find('@', walked)) != std::string_view::npos;) {
    std::size_t from = walked;
    if (const void* space = memrchr(text.data() + walked, ' ', at_sign - walked)) {
      from = static_cast<const char*>(space) - text.data() + 1;
    }
    for (std::size_t i = at_sign; i > from; --i) {
      if (is_ascii_blank(text[i - 1])) {
        from = i;
        break;
      }
    }
    std::string_view word;
    for (walked = from; walked <= at_sign;) word = *platform::next_word(text, walked);
    check_address(word, found);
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
  DigitRunFindings digit_runs = find_in_digit_runs(text);
  std::vector<std::string> found = std::move(digit_runs.cards);
  std::ranges::move(digit_runs.identity_numbers, std::back_inserter(found));
  find_email_addresses(text, found);
  std::ranges::move(digit_runs.phones, std::back_inserter(found));
  return found;
}

}  // namespace scanner
