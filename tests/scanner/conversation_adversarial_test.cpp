// Pastes built to defeat the conversation check: what it finds in them, at full size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/conversation_check.h"
#include "support/adversarial_texts.h"

namespace {

constexpr std::size_t Mebibyte = 1 << 20;

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Every "<a " finds the one href at the end, so each gives the same link and contradiction.
TEST(ConversationAdversarial, ManyAnchorOpeningsWithOneHrefEachGiveTheLink) {
  const std::string paste = adversarial::many_anchor_openings(Mebibyte, "bank");
  const auto result = scanner::parse_conversation(paste);
  EXPECT_EQ(result.messages_parsed, 2u);
  const std::vector<std::string> expected(
      occurrences(paste, "<a "),
      "Message 2: link text says \"bank\" but the actual URL points to x.example.");
  EXPECT_EQ(result.contradictions, expected);
  EXPECT_EQ(result.risk_score, 100u);
  EXPECT_FALSE(result.safe);
}

TEST(ConversationAdversarial, NestedAnchorsWithOneCloseGiveNoContradiction) {
  const auto result = scanner::parse_conversation(adversarial::nested_anchors(Mebibyte));
  EXPECT_EQ(result.messages_parsed, 2u);
  EXPECT_TRUE(result.contradictions.empty());
  EXPECT_TRUE(result.signals.empty());
  EXPECT_TRUE(result.safe);
}

// Nested shown texts each run to the one close; each is judged on its own lower-cased text.
TEST(ConversationAdversarial, NestedAnchorsAreEachJudgedOnTheirOwnShownText) {
  const auto result = scanner::parse_conversation(
      "x\n---\n<a href=\"u\"><a href=\"v\"><A HREF=w>Bank of ὈΔΥΣΣΕΎΣ</a>");
  EXPECT_EQ(result.contradictions,
            (std::vector<std::string>{
                "Message 2: link text says \"<a href=\"v\"><A HREF=w>Bank of ὈΔΥΣΣΕΎΣ\" but the "
                "actual URL points to u.",
                "Message 2: link text says \"<A HREF=w>Bank of ὈΔΥΣΣΕΎΣ\" but the actual URL "
                "points to v."}));
}

TEST(ConversationAdversarial, EveryMessageWithAPhoneAndItsCountryGivesNoContradiction) {
  const std::string paste = adversarial::phones_and_countries(Mebibyte);
  const auto result = scanner::parse_conversation(paste);
  const std::size_t messages = occurrences(paste, "Call +65");
  EXPECT_EQ(result.messages_parsed, messages);
  EXPECT_TRUE(result.contradictions.empty());
  ASSERT_EQ(result.signals.size(), 2u);
  EXPECT_EQ(occurrences(result.signals[0], "+65 (singapore)"), messages);
  EXPECT_EQ(result.signals[1], "Countries claimed in text: singapore");
}

// Only the countries that contradict a phone are visited, in the order of every claim for
// every phone, the phone's own message in its place.
TEST(ConversationAdversarial, PhonesAgainstCountriesKeepTheirOrder) {
  const auto result = scanner::parse_conversation(
      "+65 6123 in singapore\n---\n+44 20 7946 from india and uk\n---\nuk and india and "
      "singapore\n---\n+91 22 in india, call +65 6\n---\nsingapore again");
  const auto cross = [](int claimed, const char* country, int phone, const char* code) {
    return "Cross-message: message " + std::to_string(claimed) + " claims sender is in \"" +
           country + "\" but message " + std::to_string(phone) + " uses a phone with dial code " +
           code + ".";
  };
  const char* sg = "+65 (singapore)";
  const char* uk = "+44 (united kingdom)";
  const char* in = "+91 (india)";
  EXPECT_EQ(result.contradictions,
            (std::vector<std::string>{
                cross(2, "india", 1, sg),
                cross(2, "uk", 1, sg),
                cross(3, "india", 1, sg),
                cross(3, "uk", 1, sg),
                cross(4, "india", 1, sg),
                cross(1, "singapore", 2, uk),
                cross(3, "india", 2, uk),
                cross(3, "singapore", 2, uk),
                cross(4, "india", 2, uk),
                cross(5, "singapore", 2, uk),
                cross(1, "singapore", 4, in),
                cross(2, "uk", 4, in),
                cross(3, "singapore", 4, in),
                cross(3, "uk", 4, in),
                cross(5, "singapore", 4, in),
                cross(2, "india", 4, sg),
                cross(2, "uk", 4, sg),
                cross(3, "india", 4, sg),
                cross(3, "uk", 4, sg),
                "Message 4: phone number uses +65 (which is singapore) but the text claims the "
                "sender is in \"india\"."}));
}

}  // namespace
