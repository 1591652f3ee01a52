/*
 * Tests the history's signature chain on its own. It covers the canonical text built from an
 * entry, the labelled SHA-256 hash over that text, the count of entries that verify from the chain
 * start, re-signing after a trim, and reading a stored signature. Each entry's sig is the hash of
 * the previous sig and its own canonical text, starting from ChainStart. So changing or removing
 * any entry breaks every link after it.
 */
#include "history/history_chain.h"

#include <gtest/gtest.h>

#include "platform/sha256.h"

namespace {

using nlohmann::json;

// Only type, target, risk_score, safe and timestamp enter the text, renamed risk and ts, in that
// fixed order. sig and any other member are left out, so a signature never covers itself.
TEST(HistoryChain, BuildsTheCanonicalTextOfAnEntry) {
  struct Case {
    json entry;
    std::string canonical;
  };
  const Case cases[] = {
      {{{"type", "file"},
        {"target", "/home/u/a.exe"},
        {"risk_score", 80},
        {"safe", false},
        {"timestamp", 1700000000},
        {"sig", "ignored"}},
       R"({"type":"file","target":"/home/u/a.exe","risk":80,"safe":false,"ts":1700000000})"},
      {{{"type", "ty\"pe"},
        {"target", R"(C:\a "b")"},
        {"risk_score", 0},
        {"safe", true},
        {"timestamp", 0}},
       R"({"type":"ty\"pe","target":"C:\\a \"b\"","risk":0,"safe":true,"ts":0})"},
      // Controls, line breaks and non-ASCII stay as they are.
      {{{"type", "url"},
        {"target", "a\nb\tc\x01 é —"},
        {"risk_score", 4294967295u},
        {"safe", true},
        {"timestamp", 5}},
       "{\"type\":\"url\",\"target\":\"a\nb\tc\x01 é —\",\"risk\":4294967295,\"safe\":true,"
       "\"ts\":5}"},
      // Missing members and members of the wrong kind fall back.
      {json::object(), R"({"type":"","target":"","risk":0,"safe":true,"ts":0})"},
      {{{"type", 7}, {"target", nullptr}, {"risk_score", -1}, {"safe", "no"}, {"timestamp", 1.5}},
       R"({"type":"","target":"","risk":0,"safe":true,"ts":0})"},
      {{{"risk_score", "80"}, {"timestamp", json::array()}, {"safe", false}},
       R"({"type":"","target":"","risk":0,"safe":false,"ts":0})"},
      {{{"risk_score", 18446744073709551615ull}, {"timestamp", 9}},
       R"({"type":"","target":"","risk":18446744073709551615,"safe":true,"ts":9})"},
      // Elements that are no object get every fallback.
      {json::array({1, 2}), R"({"type":"","target":"","risk":0,"safe":true,"ts":0})"},
      {"text", R"({"type":"","target":"","risk":0,"safe":true,"ts":0})"},
      {nullptr, R"({"type":"","target":"","risk":0,"safe":true,"ts":0})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(history::chain_canonical_text(c.entry), c.canonical) << c.entry.dump();
  }
}

TEST(HistoryChain, SignsWithLabelledSha256InLowercaseHex) {
  const std::string text = R"({"type":"","target":"","risk":0,"safe":true,"ts":0})";
  std::string sig = history::chain_hash(history::ChainStart, text);
  // 64 lowercase hex characters is the size of a SHA-256 digest. ChainStart, checked below, is 64
  // zeros: the value the first entry chains from.
  EXPECT_EQ(sig.size(), 64u);
  EXPECT_EQ(sig.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(sig, history::chain_hash(history::ChainStart, text));
  // The label is mixed in: the signature is not the plain digest of the data.
  EXPECT_NE(sig, platform::sha256_hex(history::ChainStart + text));
  EXPECT_NE(sig, history::chain_hash("", text));
  EXPECT_NE(sig, history::chain_hash(history::ChainStart, text + " "));
  EXPECT_EQ(history::ChainStart, std::string(64, '0'));
}

// Builds a valid four-entry chain by hand, the way the store does. Each sig is the hash of the
// previous sig and the entry's canonical text.
TEST(HistoryChain, CountsTheEntriesThatPassFromTheChainStart) {
  json entries = json::array();
  std::string previous = history::ChainStart;
  for (int i = 0; i < 4; ++i) {
    json entry = {{"type", "file"},
                  {"target", std::to_string(i)},
                  {"risk_score", i},
                  {"safe", true},
                  {"timestamp", 100 + i}};
    previous = history::chain_hash(previous, history::chain_canonical_text(entry));
    entry["sig"] = previous;
    entries.push_back(entry);
  }
  EXPECT_EQ(history::count_passing_entries(entries), 4u);
  EXPECT_EQ(history::count_passing_entries(json::array()), 0u);

  json changed = entries;
  changed[2]["target"] = "other";
  // Changing entry 2 stops the count at the two entries before it, so the count is the length of
  // the passing prefix.
  EXPECT_EQ(history::count_passing_entries(changed), 2u);

  // Dropping the oldest entries breaks the chain until the rest is signed afresh.
  json trimmed(entries.begin() + 1, entries.end());
  // Entry 1's sig was chained from entry 0's sig, not from ChainStart. With entry 0 gone, nothing
  // passes.
  EXPECT_EQ(history::count_passing_entries(trimmed), 0u);
  // Re-signing two entries chains the first two from ChainStart. The third still carries a sig
  // chained from the old second sig, so only two pass. Re-signing all three makes all three pass.
  history::resign_entries(trimmed, 2);
  EXPECT_EQ(history::count_passing_entries(trimmed), 2u);
  history::resign_entries(trimmed, trimmed.size());
  EXPECT_EQ(history::count_passing_entries(trimmed), 3u);
}

// Only a string sig is read. A number, a missing member, or an element that is no object all give
// the empty string.
TEST(HistoryChain, ReadsTheStoredSignatureOnlyFromATextSig) {
  EXPECT_EQ(history::stored_sig({{"sig", "abc"}}), "abc");
  EXPECT_EQ(history::stored_sig({{"sig", 5}}), "");
  EXPECT_EQ(history::stored_sig(json::object()), "");
  EXPECT_EQ(history::stored_sig(json::array({"abc"})), "");
}

}  // namespace
