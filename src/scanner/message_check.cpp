/*
 * Scores a pasted message for scam risk and wraps the score in a verdict, advice and the sensitive
 * data it exposes. check_message trims the text, matches the scam phrase table against a
 * lowercased copy and the pressure and link signs against the trimmed original, and both add
 * weighted findings to one Score. The total is scaled down for short texts, then picks a band
 * whose advice may depend on the categories seen. The Score's lists are moved into the result only
 * after the band is chosen, because the top band reads those categories. write_json serialises the
 * result with a fixed key order.
 */
#include "scanner/message_check.h"

#include <algorithm>

#include "platform/unicode.h"
#include "scanner/literal_set.h"
#include "scanner/scam_phrases.h"
#include "scanner/sensitive_data.h"

namespace scanner {
namespace {

// A final score of 39 is reported as safe and 40 is not; 40 is also where band_for moves from "Low
// risk" to "Possibly suspicious", so the flag and the verdict change at the same point.
constexpr int SafeBelowScore = 40;
// Caps only the reported risk_score; the band and the safe flag use the uncapped score.
constexpr int MaxRiskScore = 100;
// Compared with the trimmed text's size in bytes, so each multi-byte UTF-8 character counts more
// than once toward this length.
constexpr std::size_t ShoutingAboveBytes = 30;
constexpr long ExclamationMarksForSign = 3;
// Passed to count_words as a limit and also used as the threshold: a count below 20 marks the text
// as short.
constexpr std::size_t ShortTextWords = 20;

// Attached to every nonblank result; the blank-message result leaves note empty.
constexpr std::string_view Note =
    "This screen checks for known scam-language patterns and detects sensitive data (credit "
    "cards, NRIC, emails, phone numbers). A clean result is NOT proof a message is safe — "
    "scammers constantly evolve their wording. When in doubt, verify through an independent "
    "channel.";

// Built once on first use from the phrase column of ScamPhraseTable, in table order; a
// function-local static is initialised once even when several threads make the first call
// together.
const LiteralSet& scam_phrase_set() {
  static const LiteralSet set = [] {
    std::vector<std::string_view> phrases;
    for (const ScamPhrase& row : ScamPhraseTable) phrases.push_back(row.phrase);
    return LiteralSet(phrases);
  }();
  return set;
}

class Score {
 public:
  // Each finding is appended, but a category is stored only the first time it appears, by a linear
  // search of the few categories seen so far.
  void add(int weight, std::string finding, std::string_view category) {
    points_ += weight;
    findings_.push_back(std::move(finding));
    if (std::ranges::find(categories_, category) == categories_.end()) {
      categories_.emplace_back(category);
    }
  }
  int points() const { return points_; }
  bool has_category(std::string_view category) const {
    return std::ranges::find(categories_, category) != categories_.end();
  }
  // Both take_ methods move their list out, leaving it empty, so call them once and only after the
  // last has_category call.
  std::vector<std::string> take_findings() { return std::move(findings_); }
  std::vector<std::string> take_categories() { return std::move(categories_); }

 private:
  int points_ = 0;
  std::vector<std::string> findings_;
  std::vector<std::string> categories_;
};

void match_scam_phrases(std::string_view lowered, Score& score) {
  // found is indexed by table row, so the set's results must keep the order in which
  // scam_phrase_set pushed the phrases.
  const std::vector<bool> found = scam_phrase_set().occurring_in(lowered);
  for (std::size_t row = 0; row < ScamPhraseTable.size(); ++row) {
    if (!found[row]) continue;
    const ScamPhrase& phrase = ScamPhraseTable[row];
    // The matched phrase is appended to the explanation, so rows sharing one explanation text
    // still give distinct findings.
    score.add(
        static_cast<int>(phrase.weight),
        std::string(phrase.explanation) + " (matched: \"" + std::string(phrase.phrase) + "\")",
        phrase.category);
  }
}

// Only ASCII letters count as letters; every other character counts as neither.
struct FormCounts {
  long capitals = 0;
  long small_letters = 0;
  long exclamation_marks = 0;
};

// Eight bytes at a time: each byte of a tally counts its matches, and the tallies are added up
// before a byte could overflow.
FormCounts count_form(std::string_view text) {
  using platform::ascii_range_mask;
  using platform::ByteBlock;
  // Each block adds at most 1 to each byte of a tally, so 255 blocks keep every byte at or below
  // 255 before the tally is totalled and reset.
  constexpr std::size_t BlocksPerTally = 255;
  // Sums the eight byte counters. Adjacent bytes are first added into four 16-bit lanes (at most
  // 510 each). Multiplying by 0x0001000100010001 adds all four lanes into the top 16 bits, and the
  // shift by 48 extracts them. Example: every byte 1 gives lanes of 2 and a total of 8. The
  // largest total, 8 × 255 = 2040, fits in 16 bits.
  const auto total = [](ByteBlock tally) {
    constexpr ByteBlock EvenBytes = 0x00FF00FF00FF00FF;
    const ByteBlock pairs = (tally & EvenBytes) + ((tally >> 8) & EvenBytes);  // 16-bit sums
    return static_cast<long>((pairs * 0x0001000100010001) >> 48);
  };
  FormCounts counts;
  std::size_t at = 0;
  // The outer loop restarts the tallies every 255 blocks; bytes left over after the last whole
  // block go to the scalar loop below.
  while (at + platform::ByteBlockSize <= text.size()) {
    ByteBlock capitals = 0, small_letters = 0, exclamation_marks = 0;
    for (std::size_t block = 0;
         block < BlocksPerTally && at + platform::ByteBlockSize <= text.size();
         ++block, at += platform::ByteBlockSize) {
      const ByteBlock bytes = platform::load_byte_block(text.data() + at);
      // The mask marks matching bytes by their top bit, so shifting right by 7 leaves 1 in each
      // matching byte and 0 elsewhere.
      capitals += ascii_range_mask(bytes, 'A', 'Z') >> 7;
      small_letters += ascii_range_mask(bytes, 'a', 'z') >> 7;
      exclamation_marks += ascii_range_mask(bytes, '!', '!') >> 7;
    }
    counts.capitals += total(capitals);
    counts.small_letters += total(small_letters);
    counts.exclamation_marks += total(exclamation_marks);
  }
  // Counts the fewer-than-one-block tail byte by byte, using the same ASCII-only ranges as the
  // block loop.
  for (char c : text.substr(at)) {
    counts.capitals += c >= 'A' && c <= 'Z';
    counts.small_letters += c >= 'a' && c <= 'z';
    counts.exclamation_marks += c == '!';
  }
  return counts;
}

bool is_mostly_capitals(const FormCounts& counts) {
  // The floor of 1 avoids division by zero: a text with no ASCII letters gives 0 / 1 and is never
  // mostly capitals. Exactly half capitals is not enough, because the test is strict.
  const auto letters = std::max<long>(counts.capitals + counts.small_letters, 1);
  return static_cast<double>(counts.capitals) / static_cast<double>(letters) > 0.5;
}

void match_signs(std::string_view text, Score& score) {
  const FormCounts counts = count_form(text);
  // Runs on the trimmed text in its original case, since the lowercased copy would have no
  // capitals to count. Both conditions must hold: a text of 30 bytes or fewer is never flagged as
  // shouting.
  if (text.size() > ShoutingAboveBytes && is_mostly_capitals(counts)) {
    score.add(8, "Message is mostly UPPERCASE — a pressure / shouting pattern", "structure");
  }
  if (counts.exclamation_marks >= ExclamationMarksForSign) {
    score.add(6, "Excessive exclamation marks — a pressure pattern", "structure");
  }
  if (text.find("http://") != std::string_view::npos &&
      text.find("https://") == std::string_view::npos) {
    score.add(8, "Contains a plain http:// link (not https) — a phishing pattern", "link");
  }
}

struct Band {
  std::string_view verdict;
  std::string advice;
};

// Only one advice text is chosen, by a fixed priority: financial, then tech_support, romance and
// authority. A message with both financial and romance findings gets the financial advice.
std::string top_band_advice(const Score& score) {
  if (score.has_category("financial")) {
    return "🚨 Do not send money or share financial details. Block the sender. Report to your "
           "bank and the police (Singapore: call 999 or the Anti-Scam Centre at 1800-722-6688).";
  }
  if (score.has_category("tech_support")) {
    return "🚨 Do not give remote access to your device or call any numbers in the message. "
           "Close the window. If you're worried about your computer, contact official support "
           "directly (e.g. Microsoft via " +
           std::string(MicrosoftSupportPage) + ").";
  }
  if (score.has_category("romance")) {
    return "🚨 Do not send money or share personal information. This matches known "
           "romance-scam patterns. Talk to a trusted friend or family member before responding.";
  }
  if (score.has_category("authority")) {
    return "🚨 Do not click links or call numbers in the message. Verify independently by "
           "contacting the organisation through official channels (e.g. call your bank on the "
           "number on the back of your card, or visit the official website directly).";
  }
  return "🚨 Do not respond, click links, or share personal information. Block the sender. "
         "Report the message to the platform (email provider, WhatsApp, Telegram) and to the "
         "police if it involves financial demands.";
}

// Thresholds are checked from the highest down, so each score falls into exactly one band; a score
// above 100 still lands in the top band.
Band band_for(int final_score, const Score& score) {
  if (final_score >= 70) {
    return {"Very likely a scam — multiple strong red flags", top_band_advice(score)};
  }
  if (final_score >= 50) {
    return {"Likely suspicious — several red flags",
            "⚠️ Treat this message with high caution. Do not click any links, download "
            "attachments, or send money. Verify the sender's identity through an independent "
            "channel (call them on a number you looked up yourself, not one provided in the "
            "message). If it involves financial requests, contact your bank first."};
  }
  if (final_score >= 40) {
    return {"Possibly suspicious — a few red flags",
            "⚠️ This message has some red flags. Do not share passwords, financial details, or "
            "personal information. If you're unsure, ask a trusted friend or family member to "
            "review it with you."};
  }
  if (final_score >= 20) {
    return {
        "Low risk — a few weak signals",
        "ℹ️ Low risk, but stay cautious. Never share passwords or send money to someone you "
        "haven't verified independently. If the message asks for personal information, "
        "contact the organisation directly through official channels."};
  }
  return {"No obvious scam language detected",
          "✅ No obvious scam language detected. Still, never share passwords, financial "
          "details, or personal information with unverified senders. When in doubt, verify "
          "through an independent channel."};
}

// Leaves safe false and risk_score 0, with no findings, categories, sensitive data or note.
MessageCheckResult blank_message_result() {
  MessageCheckResult result;
  result.verdict = "Empty message";
  result.suggested_action = "Paste a message to check it.";
  result.error = "Message is empty — paste the suspicious text to check it.";
  return result;
}

}  // namespace

MessageCheckResult check_message(std::string_view message) {
  // Leading and trailing white space is removed before every later step, so text made only of
  // white space counts as blank.
  const std::string_view trimmed = platform::trim_white_space(message);
  if (trimmed.empty()) return blank_message_result();

  Score score;
  // Matching runs on lowercased text because the table's phrases are stored in lowercase.
  match_scam_phrases(platform::to_lower(trimmed), score);
  match_signs(trimmed, score);

  int final_score = score.points();
  // Short texts carry less evidence: three fifths of the score, rounded down.
  if (platform::count_words(trimmed, ShortTextWords) < ShortTextWords) {
    // Integer arithmetic rounds down: 45 points in a 10-word message become 45 × 3 / 5 = 27, which
    // is "Low risk" and safe.
    final_score = final_score * 3 / 5;
  }

  // Must run before take_categories below, because the top band's advice reads the Score's
  // categories.
  Band band = band_for(final_score, score);
  MessageCheckResult result;
  result.safe = final_score < SafeBelowScore;
  result.risk_score = std::clamp(final_score, 0, MaxRiskScore);
  result.verdict = std::string(band.verdict);
  result.categories = score.take_categories();
  result.findings = score.take_findings();
  result.suggested_action = std::move(band.advice);
  // Searches the trimmed text in its original case and does not affect the score or the verdict.
  result.sensitive_data = find_sensitive_data(trimmed);
  result.note = std::string(Note);
  return result;
}

// Keys are written in a fixed order, and error goes through optional_string because only blank
// messages set it.
void write_json(JsonWriter& writer, const MessageCheckResult& result) {
  writer.begin_object();
  writer.key("safe").boolean(result.safe);
  writer.key("risk_score").integer(result.risk_score);
  writer.key("verdict").string(result.verdict);
  writer.key("categories").string_array(result.categories);
  writer.key("findings").string_array(result.findings);
  writer.key("suggested_action").string(result.suggested_action);
  writer.key("sensitive_data").string_array(result.sensitive_data);
  writer.key("note").string(result.note);
  writer.key("error").optional_string(result.error);
  writer.end_object();
}

}  // namespace scanner
