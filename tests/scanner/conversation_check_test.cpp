/*
 * Checks scanner::parse_conversation end to end: each thread is parsed and its whole
 * ConsistencyCheckResult is compared, as compact JSON, with a record built by one of three
 * helpers. blank_form and one_message_form give the fixed results for text with nothing to check
 * or with fewer than two messages, and checked builds every other result around the shared note
 * and a null error. The rows pin each rule's weight, the order contradictions are listed in, how
 * signals are built, which action text a score gets, and the order of the JSON keys.
 */
#include "scanner/conversation_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using scanner::ConsistencyCheckResult;

// Carried by every checked result; the blank and one-message forms carry an empty note instead.
const std::string Note =
    "Consistency check is text-only and runs 100% on your device. It does not query any "
    "phone-number or geolocation database.";
// Action for a thread that scores 0.
const std::string NoContradictions =
    "No contradictions detected. This does NOT prove the thread is legitimate — it only means "
    "the messages are internally consistent.";
// Action for every row below that scores from 15 to 60; HardContradictions has taken over by 70,
// so the boundary lies between those two scores.
const std::string SomeInconsistencies =
    "⚠️ Some inconsistencies found. Ask the sender to explain each one before proceeding. Do "
    "NOT click any links or send money.";
// Chosen from the score before the 100 cap, so a capped 100 and a plain 70 both get it.
const std::string HardContradictions =
    "🚨 Multiple hard contradictions — this thread is almost certainly a scam. Do NOT send money "
    "or personal info. Report and block.";

// Result for text that is empty or only white space, Unicode spaces included. Fields go in
// declaration order (safe, risk_score, messages_parsed, contradictions, signals, suggested_action,
// note, error), the order WritesKeysInRecordOrder pins; the note is empty and error is the only
// field that is set.
ConsistencyCheckResult blank_form() {
  return {true, 0,
          0,    {},
          {},   "Paste a conversation with at least two messages.",
          "",   "No content to analyze"};
}

// Result when the split leaves fewer than two messages. messages is 0 when the text is not blank
// but every piece is, as with a lone separator. The hint sits in signals, not in contradictions,
// and error stays null.
ConsistencyCheckResult one_message_form(std::uint64_t messages) {
  return {true,
          0,
          messages,
          {},
          {"Only one message detected — paste at least two for cross-check."},
          "Add more messages to the thread.",
          "",
          std::nullopt};
}

// Any result of two or more messages: only the note and the null error are fixed, so each row
// gives safe, score, count, contradictions, signals and action itself.
ConsistencyCheckResult checked(bool safe, std::uint32_t risk, std::uint64_t messages,
                               std::vector<std::string> contradictions,
                               std::vector<std::string> signals, std::string action) {
  return {safe,   risk, messages,    std::move(contradictions), std::move(signals),
          action, Note, std::nullopt};
}

// Signal that any thread holding one +1 number gives; canada and usa claims both fit +1, so
// neither conflicts with it.
const std::string UsPhone = "Phone dial codes found: +1 (united states)";

struct Case {
  const char* name;
  std::string thread;
  ConsistencyCheckResult expected;
};

// Comparing the JSON of whole records catches a change in any field, in key order, or between null
// and empty; the case name is streamed out on failure.
void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(to_compact_json(scanner::parse_conversation(c.thread)), to_compact_json(c.expected))
        << c.name;
  }
}

TEST(ParseConversation, GivesTheBlankAndOneMessageForms) {
  // Only text that is all white space gets the blank form. Anything else is split on "\n---\n",
  // and fewer than two non-blank pieces give the one-message form, even when the single piece
  // holds a phone, a country or an address.
  expect_cases({
      {"empty", "", blank_form()},
      {"three blanks", "   ", blank_form()},
      {"unicode white space only", "\u00a0\u2003\n\t", blank_form()},
      {"a separator that leaves nothing", "\n---\n", one_message_form(0)},
      {"one piece before a separator", "Hi\n---\n", one_message_form(1)},
      {"no form splits it", "just one message, +1 202 555 0100, in nigeria", one_message_form(1)},
  });
}

TEST(ParseConversation, ReportsNothingForAConsistentThread) {
  // Signals come as dial codes, then email domains, then countries. Dial codes and domains are
  // listed once per find, in text order, while countries are sorted with repeats dropped. A phone
  // fits when any country its own message claims shares the code. A full stop after an address
  // stays in the domain. Names are compared without regard to case. A country with no expected
  // currency, france here, accepts any. A birth year two years off the stated age still passes. A
  // file named in any message answers an attachment announced in another.
  expect_cases({
      {"two short messages", "Hi\n---\nYo", checked(true, 0, 2, {}, {}, NoContradictions)},
      {"usa with a +1 number", "I live in the usa\n---\nCall +1 202 555 0100",
       checked(true, 0, 2, {}, {UsPhone, "Countries claimed in text: usa"}, NoContradictions)},
      {"canada shares +1", "I live in canada\n---\nCall +1 202 555 0100",
       checked(true, 0, 2, {}, {UsPhone, "Countries claimed in text: canada"}, NoContradictions)},
      {"one claimed country shares the code",
       "I am in the UK and Nigeria, call +44 20 7946 0000\n---\nok then",
       checked(true, 0, 2, {},
               {"Phone dial codes found: +44 (united kingdom)",
                "Countries claimed in text: nigeria, uk"},
               NoContradictions)},
      {"signals keep repeated codes and sort countries once",
       "Call +44 20 7946 0000 or +44 7700 900000\n---\nI am in the uk and england\n---\nuk "
       "again, england",
       checked(true, 0, 3, {},
               {"Phone dial codes found: +44 (united kingdom), +44 (united kingdom)",
                "Countries claimed in text: england, uk"},
               NoContradictions)},
      {"addresses sharing one domain", "a@one.com hi\n---\nb@one.com hi",
       checked(true, 0, 2, {}, {"Email domains seen: one.com, one.com"}, NoContradictions)},
      {"a full stop after a free-mail address", "Police here: cop@gmail.com.\n---\nok",
       checked(true, 0, 2, {}, {"Email domains seen: gmail.com."}, NoContradictions)},
      {"reply-to and from both free", "From: a@gmail.com\nReply-To: b@yahoo.com\n---\nok",
       checked(true, 0, 2, {}, {"Email domains seen: gmail.com"}, NoContradictions)},
      {"the same name in other capitals", "My name is John Smith\n---\nMy name is JOHN SMITH",
       checked(true, 0, 2, {}, {}, NoContradictions)},
      {"currency of the phone's country", "+44 20 7946 0000 pay £50\n---\nok",
       checked(true, 0, 2, {}, {"Phone dial codes found: +44 (united kingdom)"}, NoContradictions)},
      {"a currency without a phone", "send 500 USD\n---\nok",
       checked(true, 0, 2, {}, {}, NoContradictions)},
      {"a country without an expected currency", "+33 1 23 45 67 89 pay 50 usd\n---\nok",
       checked(true, 0, 2, {}, {"Phone dial codes found: +33 (france)"}, NoContradictions)},
      {"a brand its host names", "[PayPal](https://www.paypal.com/x)\n---\nok",
       checked(true, 0, 2, {}, {}, NoContradictions)},
      {"an anchor cut off at href=", "Click <a href=\n---\nok",
       checked(true, 0, 2, {}, {}, NoContradictions)},
      {"an anchor closed in capitals", "<A HREF=\"http://x.example\">Bank</A>\n---\nok",
       checked(true, 0, 2, {}, {}, NoContradictions)},
      {"age within two years of the birth year", "I am 30 years old\n---\nI was born in 1994",
       checked(true, 0, 2, {}, {}, NoContradictions)},
      {"no age after a hyphen, no two-digit year", "I am 25-years old\n---\nborn in 99 lol",
       checked(true, 0, 2, {}, {}, NoContradictions)},
      {"an attachment named in another message", "Please see attached\n---\nok\n---\ninvoice.pdf",
       checked(true, 0, 3, {}, {}, NoContradictions)},
      {"particles without a Western country", "Can lah\n---\nok lah",
       checked(true, 0, 2, {}, {}, NoContradictions)},
  });
}

// Weighs 15; raised when a message announces an attachment and no message of the thread names a
// file.
const std::string Attachment =
    "Sender references an attachment but no file name or attachment marker is present — "
    "classic malware-delivery pretext.";
// Weighs 25. The particle and the Western country may sit in different messages, and a particle
// can match inside ordinary words, as the Asian and can rows show.
const std::string WritingStyle =
    "Sender claims to be in a Western country but uses Singlish/Manglish particles (\"lah\", "
    "\"leh\", \"miah\") — the writing style does not match the claimed location.";

TEST(ParseConversation, ReportsEachContradictionWithItsWeight) {
  // Each row trips one rule, so its score is that rule's weight: 45 per phone-country conflict, 50
  // for an authority on a free mailbox, 40 for a Reply-To unlike From, 25 for differing names, 30
  // per foreign currency, 40 for a misleading link, 20 for an age off by more than two years, 15
  // for a missing attachment, 25 for writing style and 20 for several email domains. The Reply-To
  // row's 60 is its 40 plus 20 for the two domains. safe stays true up to 30 and is false from 40.
  expect_cases({
      {"phone against a country of another message", "I live in nigeria\n---\nCall +1 202 555 0100",
       checked(false, 45, 2,
               {"Cross-message: message 1 claims sender is in \"nigeria\" but message 2 uses a "
                "phone with dial code +1 (united states)."},
               {UsPhone, "Countries claimed in text: nigeria"}, SomeInconsistencies)},
      {"phone against the country of its own message",
       "I am in nigeria, call +44 20 7946 0000\n---\nok",
       checked(
           false, 45, 2,
           {"Message 1: phone number uses +44 (which is united kingdom) but the text claims "
            "the sender is in \"nigeria\"."},
           {"Phone dial codes found: +44 (united kingdom)", "Countries claimed in text: nigeria"},
           SomeInconsistencies)},
      {"an authority writing from a free mailbox",
       "Hello from DBS bank, write to help@gmail.com\n---\nok",
       checked(false, 50, 2,
               {"Message 1 claims to be from \"dbs\" but was sent from a free email address "
                "(@gmail.com). Real banks and government agencies do not use free mailboxes."},
               {"Email domains seen: gmail.com"}, SomeInconsistencies)},
      {"reply-to differs from from",
       "From: alice@bank.com\nReply-To: thief@evil.net\nhello\n---\nok",
       checked(false, 40, 2,
               {"Reply-To address is @evil.net but From address is @bank.com — replies will "
                "silently go to a different person."},
               {"Email domains seen: bank.com"}, SomeInconsistencies)},
      {"reply-to before from, in any case", "REPLY-TO: x@gmail.com\n---\nFROM: y@corp.example",
       checked(false, 60, 2,
               {"Reply-To address is @gmail.com but From address is @corp.example — replies "
                "will silently go to a different person.",
                "The thread contains messages from 2 different email domains: @gmail.com, "
                "@corp.example — verify you are talking to the same person."},
               {"Email domains seen: gmail.com, corp.example"}, SomeInconsistencies)},
      {"several names, each in its first form",
       "My name is John Smith\n---\nMy name is JOHN SMITH\n---\nRegards, Mary Jones",
       checked(true, 25, 3,
               {"Sender identifies themselves with 2 different names across the thread: "
                "\"John Smith\", \"Mary Jones\"."},
               {}, SomeInconsistencies)},
      {"a currency foreign to the phone's country", "Call +234 801 234 5678, send 500 USD\n---\nok",
       checked(true, 30, 2,
               {"Message 1 mentions \"+234\" (currency of NGN) but quotes amounts in USD."},
               {"Phone dial codes found: +234 (nigeria)"}, SomeInconsistencies)},
      {"each foreign currency counts", "Call +44 20 7946, pay S$ 500\n---\nok",
       checked(false, 60, 2,
               {"Message 1 mentions \"+44\" (currency of GBP) but quotes amounts in USD.",
                "Message 1 mentions \"+44\" (currency of GBP) but quotes amounts in SGD."},
               {"Phone dial codes found: +44 (united kingdom)"}, SomeInconsistencies)},
      {"link text naming a brand its host lacks", "[PayPal login](https://evil.example/x)\n---\nok",
       checked(false, 40, 2,
               {"Message 1: link text says \"PayPal login\" but the actual URL points to "
                "evil.example."},
               {}, SomeInconsistencies)},
      {"a scheme in capitals stays in the host", "ok\n---\n[PayPal](HTTPS://paypal.com/x)",
       checked(false, 40, 2,
               {"Message 2: link text says \"PayPal\" but the actual URL points to https:."}, {},
               SomeInconsistencies)},
      {"a brand word inside an ordinary word of the link text",
       "[government portal](https://portal.example/)\n---\nok",
       checked(false, 40, 2,
               {"Message 1: link text says \"government portal\" but the actual URL points to "
                "portal.example."},
               {}, SomeInconsistencies)},
      {"an anchor's text naming a bank",
       "<a href=\"http://https://Phish.Example/\">Your Bank</a>\n---\nok",
       checked(false, 40, 2,
               {"Message 1: link text says \"Your Bank\" but the actual URL points to "
                "https:."},
               {}, SomeInconsistencies)},
      {"an anchor with the schemes stripped in order",
       "<a href='https://http://Phish.Example/'>Your Bank</a>\n---\nok",
       checked(false, 40, 2,
               {"Message 1: link text says \"Your Bank\" but the actual URL points to "
                "phish.example."},
               {}, SomeInconsistencies)},
      {"age three years off the birth year", "I am 30 years old\n---\nI was born in 1993",
       checked(true, 20, 2,
               {"Sender says they are 30 years old but born in 1993 — that would make them 33 "
                "in 2026."},
               {}, SomeInconsistencies)},
      {"age and year of the first messages that give them",
       "born in 1990\n---\nI am 30 years old\n---\nI am 40 years old, born in 1986",
       checked(true, 20, 3,
               {"Sender says they are 30 years old but born in 1990 — that would make them 36 "
                "in 2026."},
               {}, SomeInconsistencies)},
      {"an announced attachment that is absent", "Please see attached\n---\nok",
       checked(true, 15, 2, {Attachment}, {}, SomeInconsistencies)},
      {"particles against a Western country", "I live in the UK\n---\nCan lah, send now",
       checked(true, 25, 2, {WritingStyle}, {"Countries claimed in text: uk"},
               SomeInconsistencies)},
      {"asian followed by a blank", "Asian food is great\n---\nI am in usa",
       checked(true, 25, 2, {WritingStyle}, {"Countries claimed in text: usa"},
               SomeInconsistencies)},
      {"a particle in ordinary English", "I live in Canada\n---\nWe can do that tomorrow",
       checked(true, 25, 2, {WritingStyle}, {"Countries claimed in text: canada"},
               SomeInconsistencies)},
      {"several e-mail domains", "a@one.com hi\n---\nb@two.com hi\n---\nc@one.com",
       checked(true, 20, 3,
               {"The thread contains messages from 2 different email domains: @one.com, "
                "@two.com — verify you are talking to the same person."},
               {"Email domains seen: one.com, two.com, one.com"}, SomeInconsistencies)},
  });
}

// The reported risk_score is capped at 100, but the action is chosen from the raw sum: 45 + 25 =
// 70 already counts as a hard contradiction, and 3 × 45 + 50 = 185 is reported as 100.
TEST(ParseConversation, ChoosesTheVerdictByTheUnclampedScore) {
  expect_cases({
      {"seventy is a hard contradiction",
       "My name is Ann Lee, I live in nigeria\n---\nMy name is Bob Ray, call +1 202 555 0100",
       checked(false, 70, 2,
               {"Cross-message: message 1 claims sender is in \"nigeria\" but message 2 uses a "
                "phone with dial code +1 (united states).",
                "Sender identifies themselves with 2 different names across the thread: \"Ann "
                "Lee\", \"Bob Ray\"."},
               {UsPhone, "Countries claimed in text: nigeria"}, HardContradictions)},
      {"above a hundred is reported as a hundred",
       "I live in nigeria, ghana and kenya\n---\nCall +1 202 555 0100, Bank support: "
       "help@gmail.com",
       checked(false, 100, 2,
               {"Cross-message: message 1 claims sender is in \"nigeria\" but message 2 uses a "
                "phone with dial code +1 (united states).",
                "Cross-message: message 1 claims sender is in \"ghana\" but message 2 uses a "
                "phone with dial code +1 (united states).",
                "Cross-message: message 1 claims sender is in \"kenya\" but message 2 uses a "
                "phone with dial code +1 (united states).",
                "Message 2 claims to be from \"bank\" but was sent from a free email address "
                "(@gmail.com). Real banks and government agencies do not use free mailboxes."},
               {UsPhone, "Email domains seen: gmail.com",
                "Countries claimed in text: ghana, kenya, nigeria"},
               HardContradictions)},
  });
}

// A thread that trips every rule once shows their fixed order: own-message phone, free mailbox,
// Reply-To, names, currency, link, age, attachment, writing style. Their weights sum to
// 45+50+40+25+30+40+20+15+25 = 290, reported as 100.
TEST(ParseConversation, RunsTheRulesInTheirOrder) {
  const std::string thread =
      "From: support@gmail.com\nReply-To: pay@collect.example\nMy name is John Smith, from "
      "DBS bank. I live in the UK and I am 30 years old. Call +234 801 234 5678, pay 500 usd. "
      "See attached.\n"
      "---\n"
      "[PayPal](https://evil.example) Regards, Mary Jones, born in 1980. can lah\n";
  const ConsistencyCheckResult result = scanner::parse_conversation(thread);
  const std::vector<std::string> expected = {
      "Message 1: phone number uses +234 (which is nigeria) but the text claims the sender is "
      "in \"uk\".",
      "Message 1 claims to be from \"dbs\" but was sent from a free email address (@gmail.com). "
      "Real banks and government agencies do not use free mailboxes.",
      "Reply-To address is @collect.example but From address is @gmail.com — replies will "
      "silently go to a different person.",
      "Sender identifies themselves with 2 different names across the thread: \"John Smith\", "
      "\"Mary Jones\".",
      "Message 1 mentions \"+234\" (currency of NGN) but quotes amounts in USD.",
      "Message 2: link text says \"PayPal\" but the actual URL points to evil.example.",
      "Sender says they are 30 years old but born in 1980 — that would make them 46 in 2026.",
      Attachment,
      WritingStyle,
  };
  EXPECT_EQ(result.contradictions, expected);
  EXPECT_EQ(result.risk_score, 100u);
  EXPECT_FALSE(result.safe);
  EXPECT_EQ(result.suggested_action, HardContradictions);
}

// Keys follow the record's field order. error is a JSON string in the blank form and null
// otherwise, and an absent note is an empty string, not null.
TEST(ParseConversation, WritesKeysInRecordOrder) {
  EXPECT_EQ(to_compact_json(scanner::parse_conversation("   ")),
            R"({"safe":true,"risk_score":0,"messages_parsed":0,"contradictions":[],)"
            R"("signals":[],"suggested_action":"Paste a conversation with at least two )"
            R"(messages.","note":"","error":"No content to analyze"})");
  EXPECT_EQ(to_compact_json(scanner::parse_conversation("Hi\n---\nYo")),
            R"({"safe":true,"risk_score":0,"messages_parsed":2,"contradictions":[],)"
            R"("signals":[],"suggested_action":")" +
                NoContradictions + R"(","note":")" + Note + R"(","error":null})");
}

}  // namespace
