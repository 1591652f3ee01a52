/*
 * Scores a link for phishing signs by rules that read only its text. check_url trims and
 * lower-cases it, cut_link splits it once into authority, port, host, labels and registered
 * domain, and each rule then adds a weight and a finding to one shared Score. The rules run in a
 * fixed order, so the findings keep that order and the first one becomes the reason once the total
 * reaches 50. The brand and credential-word tables are compiled once into LiteralSets built on
 * first use, and write_json turns the record into one JSON object.
 */
#include "scanner/link_check.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "platform/unicode.h"
#include "scanner/link_check_tables.h"
#include "scanner/literal_set.h"
#include "scanner/text_search.h"

namespace scanner {
namespace {

// The verdict is taken from the uncapped total, while the reported score is capped at 100; the two
// never disagree because 50 lies below the cap.
constexpr int UnsafeFromScore = 50;
constexpr int MaxRiskScore = 100;
// Counted in code points of the trimmed link, not in bytes.
constexpr std::size_t LongLinkCharacters = 100;
// Byte lengths: target names under four bytes are never compared, and a base needs four bytes to
// count one edit away and six to count two.
constexpr std::size_t MinTyposquatNameBytes = 4;
constexpr std::size_t MinBaseBytesOneEdit = 4;
constexpr std::size_t MinBaseBytesTwoEdits = 6;
// At most this many matched credential words are named in the finding; the points do not depend on
// how many match.
constexpr std::size_t CredentialWordsNamed = 4;

// The link cut into the parts the rules read, by plain searches for "://", '/', '@', ':' and
// '.'; no other character delimits anything.
struct LinkParts {
  // The text after the scheme's "://" (or from the start when there is none) up to the first '/';
  // it still holds any user part and port.
  std::string_view authority;
  // Set only when a ':' follows the host; holds the text up to any second ':' and may be empty.
  std::optional<std::string_view> port;
  std::string_view host;
  std::size_t label_count = 0;  // the dot-separated labels of the host
  std::string_view last_label;
  // The last two labels when the host has three or more, otherwise the whole host.
  std::string_view registered_domain;
  // The registered domain with every ".com", ".sg" and ".co" removed, compared with the typosquat
  // targets' names.
  std::string typosquat_base;
};

// Removes every non-overlapping occurrence of part, scanning left to right, and returns the text
// unchanged when there is none.
std::string without_every(std::string text, std::string_view part) {
  if (!contains(text, part)) return text;
  std::string kept;
  std::size_t from = 0;
  // Each pass copies the text before the match and skips the match itself; for "paypal.com" and
  // ".com" the kept text is "paypal".
  for (std::size_t at; (at = text.find(part, from)) != std::string::npos; from = at + part.size()) {
    kept.append(text, from, at - from);
  }
  kept.append(text, from);
  return kept;
}

LinkParts cut_link(std::string_view working) {
  LinkParts parts;
  std::string_view rest = working;
  if (auto scheme_end = working.find("://"); scheme_end != std::string_view::npos) {
    rest = working.substr(scheme_end + 3);
  }
  parts.authority = rest.substr(0, rest.find('/'));
  std::string_view host_and_port = parts.authority;
  // The host starts after the last '@', so everything before it is dropped, including any earlier
  // '@'.
  if (auto at = host_and_port.rfind('@'); at != std::string_view::npos) {
    host_and_port = host_and_port.substr(at + 1);
  }
  // Only the first ':' splits host from port, so a bracketed IPv6 host is cut to "[" and keeps the
  // leading '[' the raw-IP rule tests for.
  if (auto colon = host_and_port.find(':'); colon != std::string_view::npos) {
    std::string_view after = host_and_port.substr(colon + 1);
    parts.port = after.substr(0, after.find(':'));
    parts.host = host_and_port.substr(0, colon);
  } else {
    parts.host = host_and_port;
  }
  // Dots plus one, so a host with no dot, even an empty one, counts as one label.
  parts.label_count = static_cast<std::size_t>(std::ranges::count(parts.host, '.')) + 1;
  const std::size_t last_dot = parts.host.rfind('.');
  parts.last_label =
      last_dot == std::string_view::npos ? parts.host : parts.host.substr(last_dot + 1);
  parts.registered_domain = parts.host;
  if (parts.label_count > 2) {
    // Three labels mean at least two dots, so the search before the last dot always finds one.
    parts.registered_domain = parts.host.substr(parts.host.rfind('.', last_dot - 1) + 1);
  }
  // ".com" goes before ".co"; in the other order "x.com" would leave "xm".
  parts.typosquat_base = without_every(
      without_every(without_every(std::string(parts.registered_domain), ".com"), ".sg"), ".co");
  return parts;
}

// Four parts of one to three digits, each 0 to 255 and without a leading zero.
bool is_dotted_quad(std::string_view host) {
  int parts = 0;
  // parts counts the dots passed; the loop leaves at the part with no dot after it, so four parts
  // give 3 and "1.2.3.4.5" gives 4.
  for (std::size_t from = 0;; ++parts) {
    std::size_t dot = host.find('.', from);
    std::string_view part = host.substr(from, dot - from);
    if (part.empty() || part.size() > 3 || !std::ranges::all_of(part, is_ascii_digit)) return false;
    if (part.size() > 1 && part.front() == '0') return false;
    if (std::stoi(std::string(part)) > 255) return false;
    if (dot == std::string_view::npos) break;
    from = dot + 1;
  }
  return parts == 3;
}

// Steps platform::next_code_point through the text until the offset reaches its end, counting each
// call.
std::size_t code_point_count(std::string_view utf8) {
  std::size_t count = 0;
  for (std::size_t offset = 0; offset < utf8.size(); ++count)
    platform::next_code_point(utf8, offset);
  return count;
}

std::u32string code_points(std::string_view utf8) {
  std::u32string points;
  for (std::size_t offset = 0; offset < utf8.size();) {
    points.push_back(platform::next_code_point(utf8, offset));
  }
  return points;
}

// Levenshtein distance over code points with one row: before row[j] is overwritten it holds the
// previous row's value, and diagonal holds the previous row's row[j-1]. "paypa1" against "paypal"
// gives 1, a single substitution.
std::size_t edit_distance(const std::u32string& from, const std::u32string& to) {
  std::vector<std::size_t> row(to.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= from.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= to.size(); ++j) {
      std::size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (from[i - 1] == to[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[to.size()];
}

// The separator goes only between words, so one word comes back unchanged and none gives an empty
// string.
std::string joined(const std::vector<std::string_view>& words, std::string_view separator) {
  std::string text;
  for (const auto& word : words) {
    if (!text.empty()) text.append(separator);
    text.append(word);
  }
  return text;
}

// Points grow without bound here; check_url caps them when building the result. Findings stay in
// the order the rules add them.
struct Score {
  int points = 0;
  std::vector<std::string> findings;

  void add(int weight, std::string finding) {
    points += weight;
    findings.push_back(std::move(finding));
  }
};

// Built on the first call and kept for the program's life; the language initialises a
// function-local static once, even when callers race.
const LiteralSet& brand_set() {
  static const LiteralSet set(BrandKeywords);
  return set;
}

const LiteralSet& credential_word_set() {
  static const LiteralSet set(CredentialWords);
  return set;
}

void check_brand_outside_domain(const LinkParts& parts, Score& score) {
  // One flag per BrandKeywords row, read with the same index below.
  const std::vector<bool> in_host = brand_set().occurring_in(parts.host);
  for (std::size_t row = 0; row < BrandKeywords.size(); ++row) {
    const std::string_view brand = BrandKeywords[row];
    // Only the first brand in table order that is in the host but not in the registered domain is
    // reported, for 30 points; a host "<brand>.example.com" with registered domain "example.com"
    // fires.
    if (in_host[row] && !contains(parts.registered_domain, brand)) {
      score.add(30, "Brand \"" + std::string(brand) +
                        "\" appears in the address but NOT in the real domain (" +
                        std::string(parts.registered_domain) + ") — look-alike/phishing");
      return;
    }
  }
}

void check_shortener(const LinkParts& parts, Score& score) {
  for (std::string_view shortener : UrlShorteners) {
    // Either an exact registered-domain match or a host ending with the shortener's text; the
    // first such row adds 20 and ends the rule.
    if (parts.registered_domain == shortener || parts.host.ends_with(shortener)) {
      score.add(20, "URL shortener hides the real destination — expand it before trusting");
      return;
    }
  }
}

void check_credential_words(std::string_view working, Score& score) {
  // Searches the whole lower-cased link, path and query included, not only the host.
  const std::vector<bool> found = credential_word_set().occurring_in(working);
  std::vector<std::string_view> matched;
  for (std::size_t row = 0; row < CredentialWords.size(); ++row) {
    if (found[row]) matched.push_back(CredentialWords[row]);
  }
  if (matched.empty()) return;
  if (matched.size() > CredentialWordsNamed) matched.resize(CredentialWordsNamed);
  score.add(10, "Contains credential/urgency wording: " + joined(matched, ", "));
}

void check_digit_mix(std::string_view host, Score& score) {
  const auto digits = std::ranges::count_if(host, is_ascii_digit);
  const auto letters = std::ranges::count_if(host, is_ascii_letter);
  // "a1b2c3d4.io" has four digits and six letters, and 4 > 3 fires; "paypa1234.com" has four
  // digits and eight letters, and 4 is not above 4.
  if (digits >= 4 && static_cast<double>(digits) > 0.5 * static_cast<double>(letters)) {
    score.add(10, "Domain mixes many digits with letters (e.g. paypa1) — look-alike pattern");
  }
}

void check_typosquatting(const LinkParts& parts, Score& score) {
  const std::string& base = parts.typosquat_base;
  // Only a base within two characters of a name's length can be one or two edits from it; the
  // distance is not worked out for any other, so a huge link costs no more than its length.
  const std::size_t base_length = code_point_count(base);
  std::optional<std::u32string> base_points;
  const std::string domain(parts.registered_domain);
  for (std::string_view target : TyposquatTargets) {
    std::string_view name = target.substr(0, target.find('.'));
    // Skips short names and a base equal to the name, so the real site's own domain is never
    // reported.
    if (name.size() < MinTyposquatNameBytes || base == name) continue;
    const std::u32string name_points = code_points(name);
    const std::size_t length_difference = base_length > name_points.size()
                                              ? base_length - name_points.size()
                                              : name_points.size() - base_length;
    if (length_difference > 2) continue;
    // The base is decoded at most once, and only when some name passes the length filter.
    if (!base_points) base_points = code_points(base);
    const std::size_t distance = edit_distance(*base_points, name_points);
    // The first target in table order at distance 1 or 2 decides, for 45 or 20 points; a
    // distance-1 match with a base under four bytes does not stop the loop, so a later target can
    // still match.
    if (distance == 1 && base.size() >= MinBaseBytesOneEdit) {
      score.add(45, "\"" + domain + "\" is 1 keystroke away from \"" + std::string(target) +
                        "\" — likely typosquatting");
      return;
    }
    if (distance == 2 && base.size() >= MinBaseBytesTwoEdits) {
      score.add(20, "\"" + domain + "\" closely resembles \"" + std::string(target) +
                        "\" — possible impersonation");
      return;
    }
  }
}

}  // namespace

UrlCheckResult check_url(std::string_view url) {
  UrlCheckResult result;
  const std::string_view trimmed = platform::trim_white_space(url);
  // A blank link returns with only the error set and no rule run.
  if (trimmed.empty()) {
    result.error = "URL is empty";
    return result;
  }
  // Every rule reads this lower-cased copy; the trimmed original is used only for the length rule.
  const std::string working = platform::to_lower(trimmed);
  const LinkParts parts = cut_link(working);
  Score score;

  if (working.starts_with("javascript:") || working.starts_with("data:")) {
    score.add(70, "Uses a javascript:/data: pseudo-link — never a real web address");
  }
  const bool plain_http = working.starts_with("http://");
  if (plain_http) score.add(15, "Not encrypted (http:// instead of https://)");
  // Any link without "://" gets these 5 points, so a javascript: link scores at least 75.
  if (!plain_http && !contains(working, "://")) {
    score.add(5, "No protocol given — double-check where this actually goes");
  }
  // Only an '@' in the authority counts; one in the path or query does not fire.
  if (contains(parts.authority, "@")) {
    score.add(25, "Contains '@' — the real destination is what follows it (a redirect trick)");
  }
  // An empty port ("host:/") and 80 or 443 add nothing; any other text after the colon fires,
  // digits or not.
  if (parts.port && !parts.port->empty() && *parts.port != "80" && *parts.port != "443") {
    score.add(10, "Uses a non-standard port (:" + std::string(*parts.port) + "))");
  }
  if (is_dotted_quad(parts.host) || parts.host.starts_with('[')) {
    score.add(40, "Points to a raw IP address, not a domain — typical of phishing hosts");
  }
  if (contains(parts.host, "xn--")) {
    score.add(35, "Uses Punycode (xn--) — can disguise look-alike characters");
  }
  check_brand_outside_domain(parts, score);
  // The last label must equal a table entry exactly.
  if (std::ranges::find(AbuseProneTlds, parts.last_label) != AbuseProneTlds.end()) {
    score.add(15, "Uses a cheap, abuse-prone domain ending (." + std::string(parts.last_label) +
                      "), common in phishing");
  }
  // More than four labels: "a.b.c.d.com" has five and fires.
  if (parts.label_count > 4) {
    score.add(10, "Unusually deep subdomain structure (" + std::to_string(parts.label_count) +
                      " levels) — often used to bury the real brand");
  }
  check_shortener(parts, score);
  check_credential_words(working, score);
  if (std::ranges::count(parts.host, '-') >= 3) {
    score.add(10, "Domain has many hyphens (a look-alike pattern)");
  }
  check_digit_mix(parts.host, score);
  check_typosquatting(parts, score);
  // Code points, so a link with non-ASCII characters is not over-counted by its byte length.
  if (code_point_count(trimmed) > LongLinkCharacters) {
    score.add(6, "Very long URL — can hide suspicious parameters");
  }

  result.risk_score = std::min(score.points, MaxRiskScore);
  result.safe = score.points < UnsafeFromScore;
  // A total of 50 or more needs at least one add, so findings is never empty here.
  if (!result.safe) result.reason = score.findings.front();
  result.findings = std::move(score.findings);
  return result;
}

// Fixed key order; reason and error are written through optional_string.
void write_json(JsonWriter& writer, const UrlCheckResult& result) {
  writer.begin_object();
  writer.key("safe").boolean(result.safe);
  writer.key("reason").optional_string(result.reason);
  writer.key("risk_score").integer(result.risk_score);
  writer.key("findings").string_array(result.findings);
  writer.key("error").optional_string(result.error);
  writer.end_object();
}

}  // namespace scanner
