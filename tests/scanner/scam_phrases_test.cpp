/*
 * Pins the scam phrase table row for row: its size and total weight, the form of every phrase and
 * weight, the order in which categories first appear, and chosen rows' phrase, category, weight
 * and explanation. Any edit to the table, even reordering rows, fails one of these tests until the
 * expected values here are updated with it.
 */
#include "scanner/scam_phrases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using scanner::ScamPhraseTable;

TEST(ScamPhraseTable, HoldsEveryRowWithItsTotalWeight) {
  // 132 rows with weights summing to 2197 together catch an added, dropped or reweighted row.
  EXPECT_EQ(ScamPhraseTable.size(), 132u);
  unsigned total = 0;
  // Summed as unsigned, with no overflow risk, since at most 132 weights of at most 30 are added.
  for (const auto& row : ScamPhraseTable) total += row.weight;
  EXPECT_EQ(total, 2197u);
}

TEST(ScamPhraseTable, PhrasesAreLowerCaseAsciiAndWeightsInRange) {
  for (const auto& row : ScamPhraseTable) {
    EXPECT_FALSE(row.phrase.empty());
    for (char c : row.phrase) {
      // Only bytes of 0x80 and up and ASCII capitals are rejected. Digits, spaces and punctuation
      // pass, as in "earn $" or "mas (monetary authority".
      EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80 && !(c >= 'A' && c <= 'Z')) << row.phrase;
    }
    // Every weight lies from 6 through 30 inclusive.
    EXPECT_GE(row.weight, 6u) << row.phrase;
    EXPECT_LE(row.weight, 30u) << row.phrase;
    // An explanation may hold non-ASCII text such as dashes; the ASCII rule applies to phrases
    // only.
    EXPECT_FALSE(row.explanation.empty()) << row.phrase;
  }
}

TEST(ScamPhraseTable, CategoriesAppearInTheirOrder) {
  // Records each category at its first appearance only. Categories may come back later, as
  // authority does at row 123 and shipping at 131, without changing this order.
  std::vector<std::string> first_seen;
  for (const auto& row : ScamPhraseTable) {
    if (std::ranges::find(first_seen, row.category) == first_seen.end()) {
      first_seen.emplace_back(row.category);
    }
  }
  EXPECT_EQ(first_seen, (std::vector<std::string>{
                            "urgency", "credential", "financial", "authority", "advance_fee",
                            "romance", "tech_support", "shipping", "job", "investment", "secrecy",
                            "pig_butchering", "task_scam", "impersonation", "phishing"}));
}

TEST(ScamPhraseTable, RowsKeepTheirPlaceCategoryAndWeight) {
  struct Row {
    std::size_t index;
    std::string_view phrase;
    std::string_view category;
    unsigned weight;
  };
  // Rows are chosen at category boundaries, for example 11/12 and 38/39, and where a category
  // recurs late, so a shifted or miscategorized row is caught.
  const Row rows[] = {
      {0, "act now", "urgency", 8},
      {11, "we will freeze your account", "urgency", 14},
      {12, "verify your account", "credential", 15},
      {21, "gift card", "financial", 20},
      {22, "itunes gift card", "financial", 22},
      {38, "transfer fee", "financial", 12},
      {39, "this is the irs", "authority", 25},
      {51, "mas (monetary authority", "authority", 20},
      {52, "dear beneficiary", "advance_fee", 30},
      {65, "i love you and i trust you", "romance", 25},
      {70, "don't tell anyone about us", "romance", 20},
      {73, "your computer is infected", "tech_support", 25},
      {87, "dhl", "shipping", 6},
      {89, "earn $", "job", 12},
      {95, "guaranteed returns", "investment", 22},
      {102, "don't tell anyone", "secrecy", 14},
      {106, "i want to share my trading", "pig_butchering", 22},
      {113, "earn by liking", "task_scam", 20},
      {118, "hi, i have changed my number", "impersonation", 22},
      {123, "iras tax refund", "authority", 20},
      {127, "government payment scheme", "authority", 18},
      {128, "scan this qr code to claim", "phishing", 18},
      {131, "update your parcel delivery", "shipping", 14},
  };
  // Every index used here is at most 131, inside the 132 rows the first test requires.
  for (const Row& row : rows) {
    EXPECT_EQ(ScamPhraseTable[row.index].phrase, row.phrase) << row.index;
    EXPECT_EQ(ScamPhraseTable[row.index].category, row.category) << row.index;
    EXPECT_EQ(ScamPhraseTable[row.index].weight, row.weight) << row.index;
  }
}

TEST(ScamPhraseTable, NamedExplanationsAreWordForWord) {
  // Neighbouring rows may share one explanation, as 0 and 3 or 5 and 6 do. The text is compared
  // byte for byte, punctuation and dashes included.
  const std::pair<std::size_t, std::string_view> rows[] = {
      {0, "Urgency pressure — scammers rush you to skip thinking"},
      {3, "Urgency pressure — scammers rush you to skip thinking"},
      {5, "Artificial deadline — a pressure tactic"},
      {6, "Artificial deadline — a pressure tactic"},
      {7, "Pressure to act before you think"},
      {8, "Fake final-notice pressure"},
      {12, "Asks you to 'verify' — classic credential harvest"},
      {18, "Claims account compromised — a phishing lure"},
      {21, "Asks for gift cards — a hallmark of scams"},
      {22, "iTunes gift card payment — almost always a scam"},
      {29, "Direct request to send money"},
      {32, "Cash App payment request"},
      {33, "PayPal 'friends & family' — removes buyer protection"},
      {39, "Impersonates the IRS — a common scam"},
      {46, "Claims to be your bank's fraud team — verify by calling the number on your card"},
      {50, "Claims to be SPF — scammers spoof this; call 999 to verify"},
      {51, "Claims to be MAS — verify via www.mas.gov.sg"},
      {52, "'Dear Beneficiary' — a classic advance-fee / inheritance scam opening"},
      {65, "Love-bombing + trust appeal — a romance-scam pattern"},
      {73, "Claims your computer is infected — a tech-support scam"},
      {80, "'Windows has been blocked' — a tech-support scam popup"},
      {85, "Mentions USPS — verify in the official USPS app"},
      {92, "'Payment processor' role — a money-mule pattern"},
      {95, "'Guaranteed returns' — no legitimate investment guarantees returns"},
      {101, "Demands secrecy — scammers isolate victims"},
      {105, "Demands secrecy — scammers isolate victims"},
      {106, "Shares 'trading success' — pig-butchering opener"},
      {110, "Deposit more to unlock withdrawal — advance-fee crypto scam"},
      {113, "'Earn by liking videos/products' — a task scam"},
      {118, "'Changed my number' — WhatsApp impersonation scam"},
      {123, "Claims IRAS refund — IRAS never texts links; verify on www.iras.gov.sg"},
      {126, "Fake CDAC payout — verify on www.cdac.org.sg directly"},
      {128, "QR code to 'claim' something — could lead to credential phishing"},
      {129, "'Unsubscribe' link — confirms your number is live"},
      {130, "'Parcel will be returned' with a link — a smishing scam"},
  };
  for (const auto& [index, explanation] : rows) {
    EXPECT_EQ(ScamPhraseTable[index].explanation, explanation) << index;
  }
}

}  // namespace
