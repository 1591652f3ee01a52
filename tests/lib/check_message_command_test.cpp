#include "scanner/message_check.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "command_record.h"
#include "lib/invoke_test_support.h"
#include "scanner/scam_phrases.h"

namespace {

using Json = nlohmann::ordered_json;
using scanner::ScamPhraseTable;

// Twenty words that match no phrase, so a message holding them is not scaled down.
const std::string TwentyWords =
    "one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen "
    "sixteen seventeen eighteen nineteen twenty ";

const std::string Note =
    "This screen checks for known scam-language patterns and detects sensitive data (credit "
    "cards, NRIC, emails, phone numbers). A clean result is NOT proof a message is safe — "
    "scammers constantly evolve their wording. When in doubt, verify through an independent "
    "channel.";

struct Band {
  std::string verdict;
  std::string advice;
};

const Band VeryLikelyFinancial{
    "Very likely a scam — multiple strong red flags",
    "🚨 Do not send money or share financial details. Block the sender. Report to your bank and "
    "the police (Singapore: call 999 or the Anti-Scam Centre at 1800-722-6688)."};
const Band VeryLikelyTechSupport{
    "Very likely a scam — multiple strong red flags",
    "🚨 Do not give remote access to your device or call any numbers in the message. Close the "
    "window. If you're worried about your computer, contact official support directly (e.g. "
    "Microsoft via https://support.microsoft.com)."};
const Band VeryLikelyRomance{
    "Very likely a scam — multiple strong red flags",
    "🚨 Do not send money or share personal information. This matches known romance-scam "
    "patterns. Talk to a trusted friend or family member before responding."};
const Band VeryLikelyAuthority{
    "Very likely a scam — multiple strong red flags",
    "🚨 Do not click links or call numbers in the message. Verify independently by contacting "
    "the organisation through official channels (e.g. call your bank on the number on the back "
    "of your card, or visit the official website directly)."};
const Band VeryLikelyOther{
    "Very likely a scam — multiple strong red flags",
    "🚨 Do not respond, click links, or share personal information. Block the sender. Report "
    "the message to the platform (email provider, WhatsApp, Telegram) and to the police if it "
    "involves financial demands."};
const Band Likely{
    "Likely suspicious — several red flags",
    "⚠️ Treat this message with high caution. Do not click any links, download attachments, or "
    "send money. Verify the sender's identity through an independent channel (call them on a "
    "number you looked up yourself, not one provided in the message). If it involves financial "
    "requests, contact your bank first."};
const Band Possibly{
    "Possibly suspicious — a few red flags",
    "⚠️ This message has some red flags. Do not share passwords, financial details, or "
    "personal "
    "information. If you're unsure, ask a trusted friend or family member to review it with "
    "you."};
const Band LowRisk{
    "Low risk — a few weak signals",
    "ℹ️ Low risk, but stay cautious. Never share passwords or send money to someone you "
    "haven't "
    "verified independently. If the message asks for personal information, contact the "
    "organisation directly through official channels."};
const Band NoScamLanguage{
    "No obvious scam language detected",
    "✅ No obvious scam language detected. Still, never share passwords, financial details, or "
    "personal information with unverified senders. When in doubt, verify through an "
    "independent channel."};

const std::string Shouting = "Message is mostly UPPERCASE — a pressure / shouting pattern";
const std::string Exclamations = "Excessive exclamation marks — a pressure pattern";
const std::string PlainLink = "Contains a plain http:// link (not https) — a phishing pattern";

std::string phrase_finding(std::size_t row) {
  return std::string(ScamPhraseTable[row].explanation) + " (matched: \"" +
         std::string(ScamPhraseTable[row].phrase) + "\")";
}

struct MessageCase {
  std::string message;
  bool safe;
  int risk_score;
  Band band;
  std::set<std::string> categories;
  std::vector<std::string> findings;
  std::vector<std::string> sensitive_data = {};
};

// Compares the whole reply; the categories, whose order carries no meaning, as a set.
void expect_record(const MessageCase& c) {
  Json reply = command_record("check_message", {{"message", c.message}});
  ASSERT_TRUE(reply.is_object()) << c.message;
  std::set<std::string> categories;
  for (const auto& category : reply["categories"]) categories.insert(category.get<std::string>());
  EXPECT_EQ(categories, c.categories) << c.message;
  EXPECT_EQ(categories.size(), reply["categories"].size()) << "repeated category: " << c.message;
  reply["categories"] = Json::array();
  const Json expected{{"safe", c.safe},
                      {"risk_score", c.risk_score},
                      {"verdict", c.band.verdict},
                      {"categories", Json::array()},
                      {"findings", c.findings},
                      {"suggested_action", c.band.advice},
                      {"sensitive_data", c.sensitive_data},
                      {"note", Note},
                      {"error", nullptr}};
  EXPECT_EQ(reply, expected) << c.message;
}

const MessageCase MessageCases[] = {
    // Short-text scaling: 19 words take three fifths of 25, 20 words keep it.
    {"Final notice: please verify your account today or you lose access to all of your saved "
     "files here soon",
     true,
     15,
     NoScamLanguage,
     {"urgency", "credential"},
     {phrase_finding(8), phrase_finding(12)}},
    {"Final notice: please verify your account today or you lose access to all of your saved "
     "files here soon now",
     true,
     25,
     LowRisk,
     {"urgency", "credential"},
     {phrase_finding(8), phrase_finding(12)}},
    // Phrases: once per row, nested phrases both count, letter case ignored.
    {"Act now",
     true,
     4,
     NoScamLanguage,
     {"urgency"},
     {"Urgency pressure — scammers rush you to skip thinking (matched: \"act now\")"}},
    {"Buy an iTunes gift card today",
     true,
     25,
     LowRisk,
     {"financial"},
     {phrase_finding(21), phrase_finding(22)}},
    {"gift card, gift card, GIFT CARD",
     true,
     12,
     NoScamLanguage,
     {"financial"},
     {phrase_finding(21)}},
    {"Please don\u2019t tell anyone", true, 0, NoScamLanguage, {}, {}},
    {"Please don't tell anyone", true, 8, NoScamLanguage, {"secrecy"}, {phrase_finding(102)}},
    {"don't tell anyone about us",
     true,
     20,
     LowRisk,
     {"romance", "secrecy"},
     {phrase_finding(70), phrase_finding(102)}},
    {"Earn $500 a day", true, 7, NoScamLanguage, {"job"}, {phrase_finding(89)}},
    {"MAS (Monetary Authority of Singapore) notice",
     true,
     12,
     NoScamLanguage,
     {"authority"},
     {"Claims to be MAS — verify via www.mas.gov.sg (matched: \"mas (monetary authority\")"}},
    {"MAS Monetary Authority", true, 0, NoScamLanguage, {}, {}},
    // Shouting needs more than 30 bytes and more than half of the ASCII letters in capitals.
    {"THIS IS YOUR BANK CALLING YOU NOW", true, 4, NoScamLanguage, {"structure"}, {Shouting}},
    {"ABCDEFGHIJ ABCDEFGHIJ ABCDEFGH", true, 0, NoScamLanguage, {}, {}},
    {"ABCDEFGHIJ ABCDEFGHIJ ABCDEFGHI", true, 4, NoScamLanguage, {"structure"}, {Shouting}},
    {"ABCDEFGHIJ abcdefghij ABCDEabcde", true, 0, NoScamLanguage, {}, {}},
    {"ÀÉÎÕÜ ÀÉÎÕÜ ÀÉÎÕÜ ÀÉÎÕÜ ÀÉÎÕÜ", true, 0, NoScamLanguage, {}, {}},
    {"1234 5678 ---- 1234 5678 ---- 1234 5678", true, 0, NoScamLanguage, {}, {}},
    // Exclamation marks: three anywhere.
    {"Hi! there!", true, 0, NoScamLanguage, {}, {}},
    {"Hi! there! now!", true, 3, NoScamLanguage, {"structure"}, {Exclamations}},
    {"THIS IS YOUR BANK CALLING YOU NOW!!!",
     true,
     8,
     NoScamLanguage,
     {"structure"},
     {Shouting, Exclamations}},
    // Plain links, case-sensitive, suppressed by any https://.
    {"see http://example.org", true, 4, NoScamLanguage, {"link"}, {PlainLink}},
    {"see http://example.org or https://example.org", true, 0, NoScamLanguage, {}, {}},
    {"see HTTP://example.org", true, 0, NoScamLanguage, {}, {}},
    // Bands, on twenty words and more.
    {TwentyWords + "verify your account, confirm your identity, final notice",
     true,
     39,
     LowRisk,
     {"urgency", "credential"},
     {phrase_finding(8), phrase_finding(12), phrase_finding(14)}},
    {TwentyWords + "gift card by wire transfer",
     false,
     40,
     Possibly,
     {"financial"},
     {phrase_finding(21), phrase_finding(26)}},
    {TwentyWords + "gift card by wire transfer, final notice",
     false,
     50,
     Likely,
     {"urgency", "financial"},
     {phrase_finding(8), phrase_finding(21), phrase_finding(26)}},
    {TwentyWords + "i love you and i trust you, i'm stuck overseas, send money for a gift card",
     false,
     79,
     VeryLikelyFinancial,
     {"financial", "romance"},
     {phrase_finding(21), phrase_finding(29), phrase_finding(65), phrase_finding(67)}},
    {TwentyWords + "your computer is infected, we detected a virus, allow remote access: anydesk",
     false,
     83,
     VeryLikelyTechSupport,
     {"tech_support"},
     {phrase_finding(73), phrase_finding(74), phrase_finding(76), phrase_finding(78)}},
    {TwentyWords + "microsoft support: your computer is infected, we detected a virus, error code",
     false,
     77,
     VeryLikelyTechSupport,
     {"authority", "tech_support"},
     {phrase_finding(47), phrase_finding(73), phrase_finding(74), phrase_finding(79)}},
    {TwentyWords +
         "i love you and i trust you, i'm stuck overseas, my flight got cancelled, i am in the "
         "military",
     false,
     85,
     VeryLikelyRomance,
     {"romance"},
     {phrase_finding(65), phrase_finding(67), phrase_finding(68), phrase_finding(71)}},
    {TwentyWords + "this is the irs, internal revenue service, police department and the fbi",
     false,
     81,
     VeryLikelyAuthority,
     {"authority"},
     {phrase_finding(39), phrase_finding(40), phrase_finding(44), phrase_finding(45)}},
    {TwentyWords + "dear beneficiary, you are next of kin of a lottery winner",
     false,
     75,
     VeryLikelyOther,
     {"advance_fee"},
     {phrase_finding(52), phrase_finding(56), phrase_finding(57)}},
    // The score is clamped at 100.
    {TwentyWords + "dear beneficiary dear beloved lottery winner next of kin inheritance",
     false,
     100,
     VeryLikelyOther,
     {"advance_fee"},
     {phrase_finding(52), phrase_finding(54), phrase_finding(55), phrase_finding(56),
      phrase_finding(57)}},
    // Sensitive data adds nothing to the score and is listed by kind.
    {"call 91234567 or S1234567D, mail x@y.com, card 4111111111111111",
     true,
     0,
     NoScamLanguage,
     {},
     {},
     {"Possible credit card number detected (****-****-****-1111)",
      "Possible Singapore NRIC detected (SXXXD)", "Email address detected (x@***)",
      "Possible phone number detected (***-***-4567)",
      "Possible phone number detected (***-***-1111)"}},
};

TEST(CheckMessage, RepliesTheWholeRecordForEachRuleAndBand) {
  for (const MessageCase& c : MessageCases) expect_record(c);
}

TEST(CheckMessage, BlankMessageGivesTheEmptyRecord) {
  for (std::string blank : {"", "   ", "\t\n \r", "\u3000\u2028"}) {
    InvokeOutcome outcome = invoke_command("check_message", {{"message", blank}});
    ASSERT_TRUE(outcome.reply && outcome.reply->success);
    EXPECT_EQ(outcome.reply->body,
              R"({"safe":false,"risk_score":0,"verdict":"Empty message","categories":[],)"
              R"("findings":[],"suggested_action":"Paste a message to check it.",)"
              R"("sensitive_data":[],"note":"",)"
              R"("error":"Message is empty — paste the suspicious text to check it."})");
  }
}

// The one-pass phrase search must give the findings of walking the rows in order.
TEST(CheckMessage, EveryPhraseMatchesItsRowAndTheRowsInsideIt) {
  for (const auto& row : ScamPhraseTable) {
    const std::string message = TwentyWords + std::string(row.phrase);
    std::vector<std::string> expected;
    int score = 0;
    for (std::size_t i = 0; i < ScamPhraseTable.size(); ++i) {
      if (message.find(ScamPhraseTable[i].phrase) != std::string::npos) {
        expected.push_back(phrase_finding(i));
        score += static_cast<int>(ScamPhraseTable[i].weight);
      }
    }
    const scanner::MessageCheckResult result = scanner::check_message(message);
    EXPECT_EQ(result.findings, expected) << row.phrase;
    EXPECT_EQ(result.risk_score, std::min(score, 100)) << row.phrase;
    EXPECT_NE(std::ranges::find(result.categories, row.category), result.categories.end());
  }
}

TEST(CheckMessage, RefusesAMissingOrNonTextArgument) {
  for (nlohmann::json payload :
       {nlohmann::json::object(), nlohmann::json{{"message", false}}, nlohmann::json::array()}) {
    InvokeOutcome outcome = invoke_command("check_message", payload);
    ASSERT_TRUE(outcome.reply);
    EXPECT_FALSE(outcome.reply->success);
    EXPECT_TRUE(
        outcome.reply->body.starts_with("invalid args `message` for command `check_message`: "))
        << outcome.reply->body;
  }
}

}  // namespace
