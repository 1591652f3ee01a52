/*
 * Reads each message of a thread once and records what it claims: its first e-mail domain, phone
 * dial codes, countries named, currency words, at most one sender name, and Markdown or HTML
 * links. collect_thread_claims visits messages in index order and each collector appends only for
 * the current message, so every claim list comes out sorted by message. The checks rely on that
 * order when they search by message. Phones, names, domains and links are read from the text as
 * written, while countries and currencies come from its lower-cased copy. Link claims view a heap
 * copy of their message kept in link_sources, so they do not depend on the message strings.
 */
#include "scanner/conversation_claims.h"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/unicode.h"
#include "scanner/conversation_lists.h"
#include "scanner/text_search.h"

namespace scanner {
namespace {

// Only four digits after each '+' are considered when matching dial codes.
constexpr std::size_t PhoneDigitsCollected = 4;
constexpr std::size_t NameWordsPerLine = 3;
constexpr std::size_t BirthYearDigits = 4;
// Stated ages outside 6..119 and birth years outside 1901..2025 are ignored.
constexpr std::uint32_t YoungestAge = 6;
constexpr std::uint32_t OldestAge = 119;
constexpr std::uint32_t EarliestBirthYear = 1901;
constexpr std::uint32_t LatestBirthYear = 2025;

bool is_domain_byte(char c) {
  return is_ascii_letter(c) || is_ascii_digit(c) || c == '-' || c == '.' || c == '_';
}

// After each '+', digits are gathered while spaces and hyphens are skipped, and any other
// character stops the gathering: "+44-20 7" gives digits "4420".
void collect_phones(std::size_t index, std::string_view text, std::vector<PhoneClaim>& phones) {
  for (std::size_t plus = text.find('+'); plus != std::string_view::npos;
       plus = text.find('+', plus + 1)) {
    std::string digits;
    for (std::size_t at = plus + 1; at < text.size() && digits.size() < PhoneDigitsCollected;
         ++at) {
      if (is_ascii_digit(text[at])) {
        digits.push_back(text[at]);
      } else if (text[at] != '-' && text[at] != ' ') {
        break;
      }
    }
    // The longest dial code, with its first character dropped, that prefixes the digits wins, and
    // among equal lengths the first row wins. If the table held codes written +1 and +12, digits
    // "1234" would pick +12. A '+' whose digits match no code adds nothing.
    const DialCodeRow* winner = nullptr;
    for (const DialCodeRow& row : CountryDialCodes) {
      const std::string_view code = row.dial_code.substr(1);
      if (!std::string_view(digits).starts_with(code)) continue;
      if (winner == nullptr || code.size() > winner->dial_code.size() - 1) winner = &row;
    }
    if (winner != nullptr) phones.push_back({index, winner->dial_code, winner->country});
  }
}

// A name counts only where no ASCII letter touches it on either side.
bool occurs_between_non_letters(std::string_view lowered, std::string_view name) {
  // Every occurrence is tried, so "uk" in "ukulele uk" still counts through its second occurrence.
  for (std::size_t at = lowered.find(name); at != std::string_view::npos;
       at = lowered.find(name, at + 1)) {
    const bool open_before = at == 0 || !is_ascii_letter(lowered[at - 1]);
    const std::size_t after = at + name.size();
    const bool open_after = after == lowered.size() || !is_ascii_letter(lowered[after]);
    if (open_before && open_after) return true;
  }
  return false;
}

// Adds at most one claim per message, listing its countries in table order; a message naming none
// adds no claim.
void collect_countries(std::size_t index, std::string_view lowered,
                       std::vector<CountryClaim>& countries) {
  CountryClaim claim{index, {}};
  for (const DialCodeRow& row : CountryDialCodes) {
    if (occurs_between_non_letters(lowered, row.country)) claim.countries.push_back(row.country);
  }
  if (!claim.countries.empty()) countries.push_back(std::move(claim));
}

// Uses plain substring matching. A row whose ISO code is already listed adds nothing, so two words
// for one currency give one code.
void collect_currencies(std::size_t index, std::string_view lowered,
                        std::vector<CurrencyClaim>& currencies) {
  CurrencyClaim claim{index, {}};
  for (const CurrencyRow& row : CurrencyCodes) {
    if (lowered.find(row.word_or_symbol) == std::string_view::npos) continue;
    if (std::find(claim.codes.begin(), claim.codes.end(), row.iso_code) != claim.codes.end()) {
      continue;
    }
    claim.codes.push_back(row.iso_code);
  }
  if (!claim.codes.empty()) currencies.push_back(std::move(claim));
}

// The line's whitespace-separated words, the first `limit` of them.
std::vector<std::string_view> leading_words(std::string_view line, std::size_t limit) {
  std::vector<std::string_view> words;
  std::size_t word_start = std::string_view::npos;
  for (std::size_t offset = 0; offset < line.size() && words.size() < limit;) {
    const std::size_t start = offset;
    // Whitespace is judged per code point: "  Jane  Doe X Y" with limit 3 gives "Jane", "Doe",
    // "X".
    const bool blank = platform::is_white_space(platform::next_code_point(line, offset));
    if (blank && word_start != std::string_view::npos) {
      words.push_back(line.substr(word_start, start - word_start));
      word_start = std::string_view::npos;
    } else if (!blank && word_start == std::string_view::npos) {
      word_start = start;
    }
  }
  // A word running to the end of the line has no whitespace after it and is added here.
  if (word_start != std::string_view::npos && words.size() < limit) {
    words.push_back(line.substr(word_start));
  }
  return words;
}

// The word with only its alphabetic characters and full stops kept.
std::string name_letters(std::string_view word) {
  std::string kept;
  for (std::size_t offset = 0; offset < word.size();) {
    const std::size_t start = offset;
    const char32_t c = platform::next_code_point(word, offset);
    // For example, "O'Neil," becomes "ONeil".
    if (c == U'.' || platform::is_alphabetic(c)) kept.append(word.substr(start, offset - start));
  }
  return kept;
}

// Needs at least two bytes and an upper-case first code point.
bool qualifies_as_name_word(std::string_view cleaned) {
  if (cleaned.size() < 2) return false;
  std::size_t offset = 0;
  return platform::is_uppercase(platform::next_code_point(cleaned, offset));
}

// The first name of capitalised words in the lines after a marker, one line at most.
std::optional<std::string> name_after(std::string_view rest) {
  std::size_t line_start = 0;
  // The <= lets the last line be examined once even when it is empty after a final newline;
  // line_start then passes the end.
  while (line_start <= rest.size()) {
    const std::size_t line_end = std::min(rest.find('\n', line_start), rest.size());
    const std::string_view line = rest.substr(line_start, line_end - line_start);
    line_start = line_end + 1;
    std::string name;
    // Capitalised words are joined from the first one found, and a word that fails after them ends
    // the name. For ":\nJohn smith Doe", the first line gives nothing and the second yields
    // "John".
    for (std::string_view word : leading_words(line, NameWordsPerLine)) {
      const std::string cleaned = name_letters(word);
      if (qualifies_as_name_word(cleaned)) {
        if (!name.empty()) name.push_back(' ');
        name += cleaned;
      } else if (!name.empty()) {
        break;
      }
    }
    if (!name.empty()) return name;
  }
  return std::nullopt;
}

// Markers are tried in list order, each only at its first case-insensitive occurrence; the first
// that yields a name becomes the message's only name claim.
void collect_name(std::size_t index, std::string_view text, std::vector<NameClaim>& names) {
  for (std::string_view marker : NameMarkers) {
    const std::size_t at = find_ignoring_ascii_case(text, marker);
    if (at == std::string_view::npos) continue;
    if (auto name = name_after(text.substr(at + marker.size()))) {
      names.push_back({index, std::move(*name)});
      return;
    }
  }
}

void collect_markdown_links(std::size_t index, std::string_view text,
                            std::deque<LinkClaim>& links) {
  std::size_t closing_bracket = std::string_view::npos;
  for (std::size_t open = text.find('['); open != std::string_view::npos && open + 1 < text.size();
       open = text.find('[', open + 1)) {
    // The last ']' found is reused while it lies after the current '[', so nested brackets share
    // it: "[a [b](x)" gives shown text "a [b" and address "x".
    if (closing_bracket == std::string_view::npos || closing_bracket <= open) {
      closing_bracket = text.find(']', open + 1);
      if (closing_bracket == std::string_view::npos) return;
    }
    const std::size_t paren = closing_bracket + 1;
    // Needs '(' right after ']' and at least one character after it; otherwise this '[' is dropped
    // and the next one is tried.
    if (paren + 1 >= text.size() || text[paren] != '(') continue;
    const std::size_t end = text.find(')', paren + 1);
    if (end == std::string_view::npos) return;  // no later link can close either
    links.push_back({index, text.substr(open + 1, closing_bracket - open - 1),
                     text.substr(paren + 1, end - paren - 1)});
    open = end;  // the next "[" is sought after the ")"
  }
}

// The delimiter byte as the character it stands for: bytes of 128 and more name U+0080..U+00FF.
std::string delimiter_text(unsigned char byte) {
  if (byte < 0x80) return std::string(1, static_cast<char>(byte));
  // Encodes as two UTF-8 bytes: 0xE9 gives 0xC3 0xA9.
  return {static_cast<char>(0xC0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3F))};
}

// A search whose starting point only moves forward: a position found stays the answer until
// the start passes it, so each stretch of text is searched once, however many anchors ask.
class ForwardSearch {
 public:
  template <class Find>
  std::size_t from(std::size_t start, Find find) {
    // A new search is needed only on first use or when the held position lies before start. A held
    // npos stays valid, because nothing was found from an earlier start.
    if (!searched_ || (found_ != std::string_view::npos && found_ < start)) {
      found_ = find(start);
      searched_ = true;
    }
    return found_;
  }

 private:
  bool searched_ = false;
  std::size_t found_ = std::string_view::npos;
};

// For each case-insensitive "<a ", takes the first "href=" at or after it and treats the byte
// after it as a delimiter. The address runs to that delimiter's next copy, and the shown text runs
// from the next '>' to the next "</a".
void collect_anchor_links(std::size_t index, std::string_view text, std::deque<LinkClaim>& links) {
  constexpr std::string_view Href = "href=";
  // Every anchor starts its searches at or after where the one before started them.
  ForwardSearch href_search, shown_start_search, shown_end_search;
  // Each delimiter byte is a different target, so each needs its own forward search.
  std::array<ForwardSearch, 256> address_end_search;  // one for each delimiter byte
  for (std::size_t anchor = find_ignoring_ascii_case(text, "<a "); anchor != std::string_view::npos;
       anchor = find_ignoring_ascii_case(text, "<a ", anchor + 3)) {
    const std::size_t href = href_search.from(
        anchor, [text](std::size_t from) { return find_ignoring_ascii_case(text, Href, from); });
    // If no "href=" follows this anchor, none follows a later one, so the scan ends; the same
    // reasoning applies to '>' and "</a" below.
    if (href == std::string_view::npos) return;
    const std::size_t delimiter_at = href + Href.size();
    if (delimiter_at >= text.size()) return;
    const auto delimiter_byte = static_cast<unsigned char>(text[delimiter_at]);
    const std::size_t address_end = address_end_search[delimiter_byte].from(
        delimiter_at + 1,
        [&](std::size_t from) { return text.find(delimiter_text(delimiter_byte), from); });
    // A missing closing delimiter drops only this anchor, since a later anchor may use a different
    // delimiter.
    if (address_end == std::string_view::npos) continue;
    const std::size_t shown_start = shown_start_search.from(
        delimiter_at, [text](std::size_t from) { return text.find('>', from); });
    if (shown_start == std::string_view::npos) return;
    const std::size_t shown_end = shown_end_search.from(
        shown_start + 1, [text](std::size_t from) { return text.find("</a", from); });
    if (shown_end == std::string_view::npos) return;
    links.push_back({index, text.substr(shown_start + 1, shown_end - shown_start - 1),
                     text.substr(delimiter_at + 1, address_end - delimiter_at - 1)});
  }
}

// The start of the code point that ends just before `end`.
std::size_t previous_code_point_start(std::string_view text, std::size_t end) {
  // Requires end > 0, then steps back over bytes of the form 10xxxxxx.
  std::size_t start = end - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return start;
}

// The links of a message, viewing one copy of its text that the claims hold.
void collect_links(std::size_t index, std::string_view text, ThreadClaims& claims) {
  // Marks where this message's links begin, so only those links are rebased onto the copy.
  const std::size_t first = claims.links.size();
  collect_markdown_links(index, text, claims.links);
  collect_anchor_links(index, text, claims.links);
  if (claims.links.size() == first) return;
  // The copy sits on the heap behind a unique_ptr, so its characters keep their address as
  // link_sources grows.
  auto held = std::make_unique<const std::string>(text);
  for (std::size_t i = first; i < claims.links.size(); ++i) {
    LinkClaim& link = claims.links[i];
    // Each view keeps its offset and length but now points into the copy.
    link.shown_text = std::string_view(*held).substr(link.shown_text.data() - text.data(),
                                                     link.shown_text.size());
    link.address =
        std::string_view(*held).substr(link.address.data() - text.data(), link.address.size());
  }
  claims.link_sources.push_back({index, std::move(held)});
}

}  // namespace

std::optional<std::string> collect_email_domains(std::string_view text) {
  const std::string lowered = platform::to_lower(text);
  const std::size_t at = lowered.find('@');
  if (at == std::string::npos) return std::nullopt;
  std::size_t end = at + 1;
  while (end < lowered.size() && is_domain_byte(lowered[end])) ++end;
  std::string domain = lowered.substr(at + 1, end - at - 1);
  if (domain.find('.') == std::string::npos) return std::nullopt;
  return domain;
}

std::optional<std::uint32_t> stated_age(std::string_view lowered) {
  // Only the first "years old" is read. The whitespace before it is skipped one code point at a
  // time, then the ASCII digits before that form the age: "i am 34  years old" gives 34, and so
  // does "34years old".
  std::size_t end = lowered.find("years old");
  if (end == std::string_view::npos) return std::nullopt;
  while (end > 0) {
    const std::size_t start = previous_code_point_start(lowered, end);
    std::size_t probe = start;
    // Also leaves the loop when decoding that code point does not end exactly at end.
    if (!platform::is_white_space(platform::next_code_point(lowered, probe)) || probe != end) {
      break;
    }
    end = start;
  }
  std::size_t start = end;
  while (start > 0 && is_ascii_digit(lowered[start - 1])) --start;
  if (start == end) return std::nullopt;
  std::uint64_t age = 0;
  for (std::size_t at = start; at < end; ++at) {
    age = age * 10 + static_cast<std::uint64_t>(lowered[at] - '0');
    // A long digit run is rejected once it exceeds the uint32 range, before the 64-bit accumulator
    // can overflow.
    if (age > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  if (age < YoungestAge || age > OldestAge) return std::nullopt;
  return static_cast<std::uint32_t>(age);
}

std::optional<std::uint32_t> stated_birth_year(std::string_view lowered) {
  constexpr std::string_view Marker = "born in ";
  const std::size_t at = lowered.find(Marker);
  if (at == std::string_view::npos) return std::nullopt;
  std::uint32_t year = 0;
  std::size_t digits = 0;
  // At most four digits are read: "born in 19905" gives 1990, while "born in 85" gives 85, which
  // the range test then rejects.
  for (std::size_t i = at + Marker.size();
       i < lowered.size() && digits < BirthYearDigits && is_ascii_digit(lowered[i]); ++i) {
    year = year * 10 + static_cast<std::uint32_t>(lowered[i] - '0');
    ++digits;
  }
  if (digits == 0 || year < EarliestBirthYear || year > LatestBirthYear) return std::nullopt;
  return year;
}

ThreadClaims collect_thread_claims(const std::vector<ThreadMessage>& messages) {
  ThreadClaims claims;
  for (std::size_t index = 0; index < messages.size(); ++index) {
    const ThreadMessage& message = messages[index];
    // The raw text is passed because collect_email_domains lower-cases it itself.
    if (auto domain = collect_email_domains(message.text)) {
      claims.email_domains.push_back({index, std::move(*domain)});
    }
    collect_phones(index, message.text, claims.phones);
    collect_countries(index, message.lowered, claims.countries);
    collect_currencies(index, message.lowered, claims.currencies);
    collect_name(index, message.text, claims.names);
    collect_links(index, message.text, claims);
  }
  return claims;
}

}  // namespace scanner
