/*
 * Runs a fixed sequence of text-only rules over a pasted conversation and turns what they find
 * into a ConsistencyCheckResult. parse_conversation splits the text into messages and keeps a
 * lower-cased copy of each. It gathers every message's claims once through collect_thread_claims,
 * then hands the same Findings to each check in turn, so contradictions appear in rule order and
 * their weights add into one score. The score decides safe, the capped risk_score and the
 * suggested action. thread_signals reports what was found whether or not it contradicts. Several
 * checks rely on the claim lists being in message order, which lets them find a message's entries
 * by binary search.
 */
#include "scanner/conversation_check.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>

#include "platform/unicode.h"
#include "scanner/conversation_claims.h"
#include "scanner/conversation_lists.h"
#include "scanner/conversation_shown_text.h"
#include "scanner/conversation_split.h"
#include "scanner/text_search.h"

namespace scanner {
namespace {

// Points each rule adds per finding. For example, one phone/country clash (45) plus a second name
// (25) reaches 70, which is not safe and counts as a hard contradiction.
constexpr std::uint32_t PhoneCountryWeight = 45;
constexpr std::uint32_t FreeMailAuthorityWeight = 50;
constexpr std::uint32_t ReplyToWeight = 40;
constexpr std::uint32_t SeveralNamesWeight = 25;
constexpr std::uint32_t CurrencyWeight = 30;
constexpr std::uint32_t LinkTextWeight = 40;
constexpr std::uint32_t AgeYearWeight = 20;
constexpr std::uint32_t MissingAttachmentWeight = 15;
constexpr std::uint32_t WritingStyleWeight = 25;
constexpr std::uint32_t SeveralDomainsWeight = 20;
// Age/year differences of 0, 1 or 2 years are let through; 3 or more make a finding.
constexpr std::uint32_t AgeYearTolerance = 3;

// Only a full check carries this note; the blank and one-message forms return before it is set.
constexpr std::string_view ConsistencyNote =
    "Consistency check is text-only and runs 100% on your device. It does not query any "
    "phone-number or geolocation database.";

// Collects each rule's message text in the order the rules run, with the summed weight that
// parse_conversation compares against SafeScoreLimit and HardContradictionScore.
struct Findings {
  std::vector<std::string> contradictions;
  std::uint32_t score = 0;

  // Saturating, so that a flood of contradictions can never wrap round to a low score.
  void add(std::uint32_t weight, std::string text) {
    // Example: with score at the maximum minus 10 and a weight of 45, the test is true and the
    // score stays at the maximum.
    contradictions.push_back(std::move(text));
    score = score > std::numeric_limits<std::uint32_t>::max() - weight
                ? std::numeric_limits<std::uint32_t>::max()
                : score + weight;
  }
};

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Message indexes are zero-based inside and shown from one, so index 0 prints as "1".
std::string message_number(std::size_t index) { return std::to_string(index + 1); }

// Joins the formatted items with ", "; an empty range gives an empty string, which callers avoid
// by testing for emptiness first.
template <class Range, class Format>
std::string joined(const Range& items, Format format) {
  std::string text;
  for (const auto& item : items) {
    if (!text.empty()) text += ", ";
    text += format(item);
  }
  return text;
}

// True when any listed part occurs in the text as a plain substring, with no check of word
// boundaries.
template <class List>
bool contains_any(std::string_view text, const List& parts) {
  return std::any_of(parts.begin(), parts.end(),
                     [text](std::string_view part) { return contains(text, part); });
}

// The claim sits in message `message` and the phone in phone.message, which differ, so both
// numbers are printed.
std::string cross_message_contradiction(const PhoneClaim& phone, std::size_t message,
                                        std::string_view country) {
  return "Cross-message: message " + message_number(message) + " claims sender is in " +
         quoted(country) + " but message " + message_number(phone.message) +
         " uses a phone with dial code " + std::string(phone.dial_code) + " (" +
         std::string(phone.country) + ").";
}

std::string same_message_contradiction(const PhoneClaim& phone, std::string_view country) {
  return "Message " + message_number(phone.message) + ": phone number uses " +
         std::string(phone.dial_code) + " (which is " + std::string(phone.country) +
         ") but the text claims the sender is in " + quoted(country) + ".";
}

// Every claimed country of the thread in claim order, with the dial code it stands for and,
// to pass over a run of countries of one code at once, where the next other code begins.
struct ClaimedCountries {
  struct Entry {
    std::size_t message;
    std::string_view country;
    std::optional<std::string_view> dial_code;
    std::size_t next_other_code;
  };
  std::vector<Entry> entries;
  std::vector<std::size_t> claim_starts;  // per claim, its first entry; then entries.size()

  // Claims arrive in message order, so entries follow the same order and claim_starts[k] up to
  // claim_starts[k + 1] is claim k's slice of entries.
  explicit ClaimedCountries(const std::vector<CountryClaim>& claims) {
    for (const CountryClaim& claimed : claims) {
      claim_starts.push_back(entries.size());
      for (std::string_view country : claimed.countries) {
        entries.push_back({claimed.message, country, dial_code_of(country), 0});
      }
    }
    claim_starts.push_back(entries.size());
    // Walks backward so each entry can copy its successor's answer. Dial codes A, A, B give
    // next_other_code 2, 2, 3, and the last one points at entries.size().
    for (std::size_t i = entries.size(); i-- > 0;) {
      const bool same_as_next =
          i + 1 < entries.size() && entries[i + 1].dial_code == entries[i].dial_code;
      entries[i].next_other_code = same_as_next ? entries[i + 1].next_other_code : i + 1;
    }
  }
};

// The contradictions come out in the order of a loop over every claim for every phone, but
// only the claimed countries that can contradict a phone are visited: a thread whose messages
// all name one country and its dial code costs one step per phone, not one per claim.
void check_phones_against_countries(const ThreadClaims& claims, Findings& findings) {
  const ClaimedCountries claimed(claims.countries);
  const auto& entries = claimed.entries;
  for (const PhoneClaim& phone : claims.phones) {
    // The phone's own message: its countries count only when none of them has the phone's code.
    const auto own =
        std::ranges::lower_bound(claims.countries, phone.message, {}, &CountryClaim::message);
    // When the phone's message names no country, the own range stays empty at entries.size(), so
    // the loop never takes its first branch.
    std::size_t own_begin = entries.size(), own_end = entries.size();
    bool own_contradicts = false;
    if (own != claims.countries.end() && own->message == phone.message) {
      const auto claim = static_cast<std::size_t>(own - claims.countries.begin());
      own_begin = claimed.claim_starts[claim];
      own_end = claimed.claim_starts[claim + 1];
      own_contradicts = std::none_of(
          entries.begin() + own_begin, entries.begin() + own_end,
          [&phone](const ClaimedCountries::Entry& e) { return e.dial_code == phone.dial_code; });
    }
    // Each entry outside the own range whose dial code differs gives one cross-message finding. A
    // run carrying the phone's code is passed in one step, and the own range is either reported
    // entry by entry or skipped whole.
    for (std::size_t i = 0; i < entries.size();) {
      if (i >= own_begin && i < own_end) {
        if (own_contradicts) {
          for (; i < own_end; ++i) {
            findings.add(PhoneCountryWeight, same_message_contradiction(phone, entries[i].country));
          }
        }
        i = own_end;
      } else if (entries[i].dial_code != phone.dial_code) {
        findings.add(PhoneCountryWeight,
                     cross_message_contradiction(phone, entries[i].message, entries[i].country));
        ++i;
      } else {
        // If the jump lands inside the own range, the run just passed already showed that message
        // naming the phone's code. own_contradicts is then false, and the first branch skips the
        // rest.
        i = entries[i].next_other_code;
      }
    }
  }
}

// Gives one finding per sender domain that is a free-mail domain and whose message contains an
// authority keyword; the first keyword in list order is the one quoted.
void check_free_mail_authorities(const ThreadClaims& claims,
                                 const std::vector<ThreadMessage>& messages, Findings& findings) {
  for (const DomainClaim& sender : claims.email_domains) {
    if (!is_free_mail_domain(sender.domain)) continue;
    const std::string& lowered = messages[sender.message].lowered;
    auto authority =
        std::find_if(AuthorityKeywords.begin(), AuthorityKeywords.end(),
                     [&lowered](std::string_view word) { return contains(lowered, word); });
    if (authority == AuthorityKeywords.end()) continue;
    findings.add(FreeMailAuthorityWeight,
                 "Message " + message_number(sender.message) + " claims to be from " +
                     quoted(*authority) + " but was sent from a free email address (@" +
                     sender.domain +
                     "). Real banks and government agencies do not use free mailboxes.");
  }
}

// Finds the marker case-insensitively and returns the first dotted e-mail domain anywhere after
// it, not only on the marker's line. It gives nullopt when either is missing.
std::optional<std::string> domain_after_marker(std::string_view text, std::string_view marker) {
  const std::size_t at = find_ignoring_ascii_case(text, marker);
  if (at == std::string_view::npos) return std::nullopt;
  return collect_email_domains(text.substr(at + marker.size()));
}

// Runs over the whole pasted text rather than per message, so the first Reply-To and first From of
// the thread are compared.
void check_reply_to(std::string_view text, Findings& findings) {
  const auto reply_to = domain_after_marker(text, "reply-to:");
  const auto from = domain_after_marker(text, "from:");
  if (!reply_to || !from || *reply_to == *from) return;
  // Two different free-mail domains are let through; a finding needs at least one side outside the
  // free-mail list.
  if (is_free_mail_domain(*reply_to) && is_free_mail_domain(*from)) return;
  findings.add(ReplyToWeight, "Reply-To address is @" + *reply_to + " but From address is @" +
                                  *from + " — replies will silently go to a different person.");
}

// The claims' values in order of first appearance, two values being the same when their
// keys are.
template <class Claims, class Value, class Key>
std::vector<std::string> first_appearances(const Claims& claims, Value value, Key key) {
  std::vector<std::string> distinct;
  std::set<std::string> seen;
  for (const auto& claim : claims) {
    const std::string& text = value(claim);
    // The first spelling of each key is kept: names "Ann", "ANN", "Bo" give ["Ann", "Bo"].
    if (seen.insert(key(text)).second) distinct.push_back(text);
  }
  return distinct;
}

// Names are compared case-insensitively, and one finding lists all distinct names whenever there
// are two or more.
void check_names(const ThreadClaims& claims, Findings& findings) {
  const std::vector<std::string> distinct = first_appearances(
      claims.names, [](const NameClaim& claim) -> const std::string& { return claim.name; },
      [](const std::string& name) { return platform::to_lower(name); });
  if (distinct.size() < 2) return;
  findings.add(SeveralNamesWeight,
               "Sender identifies themselves with " + std::to_string(distinct.size()) +
                   " different names across the thread: " +
                   joined(distinct, [](const std::string& name) { return quoted(name); }) + ".");
}

void check_currencies(const ThreadClaims& claims, Findings& findings) {
  for (const CurrencyClaim& quoted_in : claims.currencies) {
    // Phones are in message order: the message's first phone is found by halving.
    auto phone =
        std::ranges::lower_bound(claims.phones, quoted_in.message, {}, &PhoneClaim::message);
    if (phone == claims.phones.end() || phone->message != quoted_in.message) continue;
    // The first phone's country decides the expected currency, and a country without one gives
    // nothing. Each quoted code that differs adds a finding, so two foreign codes in one message
    // add 60.
    const auto expected = expected_currency_of(phone->country);
    if (!expected) continue;
    for (std::string_view code : quoted_in.codes) {
      if (code == *expected) continue;
      findings.add(CurrencyWeight, "Message " + message_number(quoted_in.message) + " mentions " +
                                       quoted(phone->dial_code) + " (currency of " +
                                       std::string(*expected) + ") but quotes amounts in " +
                                       std::string(code) + ".");
    }
  }
}

std::string link_host(std::string_view address) {
  while (address.starts_with("https://")) address.remove_prefix(8);
  while (address.starts_with("http://")) address.remove_prefix(7);
  return platform::to_lower(address.substr(0, address.find('/')));
}

// claims.links and claims.link_sources are both in message order, with one source per message that
// has links. The cursor therefore only moves forward, and each message's LoweredStretches is built
// once.
void check_links(const ThreadClaims& claims, Findings& findings) {
  auto source = claims.link_sources.begin();
  std::optional<LoweredStretches> shown_texts;
  for (const LinkClaim& link : claims.links) {
    if (!shown_texts || source->message != link.message) {
      while (source->message != link.message) ++source;
      shown_texts.emplace(*source->text, LinkBrandWords);
    }
    // The link's views point into the source's held copy, so the pointer difference is the shown
    // text's offset within that copy.
    const std::size_t shown_begin = link.shown_text.data() - source->text->data();
    const std::size_t shown_end = shown_begin + link.shown_text.size();
    std::optional<std::string> host;  // lower-cased only when a brand word is shown
    // The callback receives a brand word index and answers whether the host lacks that word. A
    // result equal to LinkBrandWords.size() is treated as no finding.
    const std::size_t brand =
        shown_texts->first_contained(shown_begin, shown_end, [&](std::size_t word) {
          // The host is worked out at most once per link, and only when a brand word is tested.
          if (!host) host = link_host(link.address);
          return !contains(*host, LinkBrandWords[word]);
        });
    if (brand == LinkBrandWords.size()) continue;
    findings.add(LinkTextWeight, "Message " + message_number(link.message) + ": link text says " +
                                     quoted(link.shown_text) + " but the actual URL points to " +
                                     *host + ".");
  }
}

// Returns the value of the first message for which the extractor yields one; later messages are
// not read.
template <class Extract>
std::optional<std::uint32_t> first_stated(const std::vector<ThreadMessage>& messages,
                                          Extract extract) {
  for (const ThreadMessage& message : messages) {
    if (auto value = extract(message.lowered)) return value;
  }
  return std::nullopt;
}

void check_age_against_year(const std::vector<ThreadMessage>& messages, Findings& findings) {
  // The age and the year may come from different messages.
  const auto age = first_stated(messages, stated_age);
  const auto year = first_stated(messages, stated_birth_year);
  if (!age || !year) return;
  // Birth years above 2025 are rejected when extracted, so this cannot wrap. Example: age 30, born
  // 1990 gives implied 36 and difference 6, a finding; age 35 gives difference 1 and none.
  const std::uint32_t implied = ReferenceYear - *year;
  const std::uint32_t difference = *age > implied ? *age - implied : implied - *age;
  if (difference < AgeYearTolerance) return;
  findings.add(AgeYearWeight, "Sender says they are " + std::to_string(*age) +
                                  " years old but born in " + std::to_string(*year) +
                                  " — that would make them " + std::to_string(implied) +
                                  " in 2026.");
}

// A finding needs some message to mention an attachment and no message in the thread to show a
// marker; a marker in any message clears it.
void check_attachments(const std::vector<ThreadMessage>& messages, Findings& findings) {
  const auto mentions = [](const ThreadMessage& m) {
    return contains_any(m.lowered, AttachmentMentions);
  };
  const auto shows = [](const ThreadMessage& m) {
    return contains_any(m.lowered, AttachmentMarkers);
  };
  if (!std::any_of(messages.begin(), messages.end(), mentions) ||
      std::any_of(messages.begin(), messages.end(), shows)) {
    return;
  }
  findings.add(MissingAttachmentWeight,
               "Sender references an attachment but no file name or attachment marker is present — "
               "classic malware-delivery pretext.");
}

void check_writing_style(const ThreadClaims& claims, const std::vector<ThreadMessage>& messages,
                         Findings& findings) {
  // True when any claimed country of any message is listed in WesternCountries.
  const bool western = std::any_of(
      claims.countries.begin(), claims.countries.end(), [](const CountryClaim& claimed) {
        return std::any_of(
            claimed.countries.begin(), claimed.countries.end(), [](std::string_view country) {
              return std::find(WesternCountries.begin(), WesternCountries.end(), country) !=
                     WesternCountries.end();
            });
      });
  if (!western) return;
  const bool particles =
      std::any_of(messages.begin(), messages.end(), [](const ThreadMessage& message) {
        // Padded with a space on each side, so a particle at the very start or end of a message
        // has the same neighbours as one in the middle.
        return contains_any(" " + message.lowered + " ", SinglishParticles);
      });
  if (!particles) return;
  findings.add(
      WritingStyleWeight,
      "Sender claims to be in a Western country but uses Singlish/Manglish particles (\"lah\", "
      "\"leh\", \"miah\") — the writing style does not match the claimed location.");
}

void check_domains(const ThreadClaims& claims, Findings& findings) {
  const std::vector<std::string> distinct = first_appearances(
      claims.email_domains,
      [](const DomainClaim& claim) -> const std::string& { return claim.domain; },
      [](const std::string& domain) { return domain; });
  if (distinct.size() < 2) return;
  findings.add(SeveralDomainsWeight,
               "The thread contains messages from " + std::to_string(distinct.size()) +
                   " different email domains: " +
                   joined(distinct, [](const std::string& domain) { return "@" + domain; }) +
                   " — verify you are talking to the same person.");
}

// Reports what was seen regardless of contradictions: phones and domains in claim order with
// repeats kept, and countries deduplicated in sorted order.
std::vector<std::string> thread_signals(const ThreadClaims& claims) {
  std::vector<std::string> signals;
  if (!claims.phones.empty()) {
    signals.push_back(
        "Phone dial codes found: " + joined(claims.phones, [](const PhoneClaim& phone) {
          return std::string(phone.dial_code) + " (" + std::string(phone.country) + ")";
        }));
  }
  if (!claims.email_domains.empty()) {
    signals.push_back(
        "Email domains seen: " +
        joined(claims.email_domains, [](const DomainClaim& claim) { return claim.domain; }));
  }
  std::set<std::string_view> countries;
  for (const CountryClaim& claimed : claims.countries) {
    countries.insert(claimed.countries.begin(), claimed.countries.end());
  }
  if (!countries.empty()) {
    signals.push_back("Countries claimed in text: " +
                      joined(countries, [](std::string_view name) { return std::string(name); }));
  }
  return signals;
}

// Tests emptiness before score, so a non-empty list scoring below 70 gets the middle text.
std::string_view suggested_action(const Findings& findings) {
  if (findings.contradictions.empty()) {
    return "No contradictions detected. This does NOT prove the thread is legitimate — it only "
           "means the messages are internally consistent.";
  }
  if (findings.score >= HardContradictionScore) {
    return "🚨 Multiple hard contradictions — this thread is almost certainly a scam. Do NOT "
           "send money or personal info. Report and block.";
  }
  return "⚠️ Some inconsistencies found. Ask the sender to explain each one before proceeding. "
         "Do NOT click any links or send money.";
}

}  // namespace

// Writes the result's fields as one JSON object in a fixed key order.
void write_json(JsonWriter& writer, const ConsistencyCheckResult& result) {
  writer.begin_object();
  writer.key("safe").boolean(result.safe);
  writer.key("risk_score").unsigned_integer(result.risk_score);
  writer.key("messages_parsed").unsigned_integer(result.messages_parsed);
  writer.key("contradictions").string_array(result.contradictions);
  writer.key("signals").string_array(result.signals);
  writer.key("suggested_action").string(result.suggested_action);
  writer.key("note").string(result.note);
  writer.key("error").optional_string(result.error);
  writer.end_object();
}

ConsistencyCheckResult parse_conversation(std::string_view text) {
  ConsistencyCheckResult result;
  // Blankness is judged on the trimmed text, but splitting and the Reply-To check use the text as
  // received.
  if (platform::trim_white_space(text).empty()) {
    result.suggested_action = "Paste a conversation with at least two messages.";
    result.error = "No content to analyze";
    return result;
  }

  std::vector<ThreadMessage> messages;
  for (std::string& message : split_messages(text)) {
    // Each message is lower-cased once here, and every rule reuses that copy.
    std::string lowered = platform::to_lower(message);
    messages.push_back({std::move(message), std::move(lowered)});
  }
  result.messages_parsed = messages.size();
  if (messages.size() < 2) {
    result.signals = {"Only one message detected — paste at least two for cross-check."};
    result.suggested_action = "Add more messages to the thread.";
    return result;
  }

  const ThreadClaims claims = collect_thread_claims(messages);
  Findings findings;
  // The order of these calls is the order of the contradictions in the result.
  check_phones_against_countries(claims, findings);
  check_free_mail_authorities(claims, messages, findings);
  check_reply_to(text, findings);
  check_names(claims, findings);
  check_currencies(claims, findings);
  check_links(claims, findings);
  check_age_against_year(messages, findings);
  check_attachments(messages, findings);
  check_writing_style(claims, messages, findings);
  check_domains(claims, findings);

  // Example: a score of 70 gives safe false and risk 70, while a raw score of 150 is reported as
  // 100.
  result.safe = findings.score < SafeScoreLimit;
  result.risk_score = std::min<std::uint32_t>(findings.score, 100);
  result.signals = thread_signals(claims);
  result.suggested_action = suggested_action(findings);
  result.note = ConsistencyNote;
  // Moved last because suggested_action above reads findings.contradictions to tell whether any
  // were found.
  result.contradictions = std::move(findings.contradictions);
  return result;
}

}  // namespace scanner
