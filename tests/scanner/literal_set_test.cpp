/*
 * Checks LiteralSet::occurring_in, which gives one flag per literal, in the literals' order,
 * telling whether that literal occurs in a text. It is tested against hand-picked overlapping,
 * nested and repeated cases, and against by_plain_search on random texts.
 */
#include "scanner/literal_set.h"

#include <gtest/gtest.h>

#include <random>

namespace {

std::vector<bool> by_plain_search(const std::vector<std::string_view>& literals,
                                  std::string_view text) {
  std::vector<bool> found;
  // One find per literal gives the reference flags in the same index order.
  for (auto literal : literals) found.push_back(text.find(literal) != std::string_view::npos);
  return found;
}

TEST(LiteralSet, FindsOverlappingNestedAndRepeatedLiterals) {
  const std::vector<std::string_view> literals = {
      "gift card", "itunes gift card", "earn $", "mas (monetary", "a", "zz", "card"};
  const std::pair<std::string_view, std::vector<bool>> cases[] = {
      {"", {false, false, false, false, false, false, false}},
      {"buy an itunes gift card", {true, true, false, false, true, false, true}},
      {"earn $500 at mas (monetary", {false, false, true, true, true, false, false}},
      {"earn 500", {false, false, false, false, true, false, false}},
      {"zzz zz", {false, false, false, false, false, true, false}},
      {"GIFT CARD", {false, false, false, false, false, false, false}},
      {std::string_view("gift\0card zz", 12), {false, false, false, false, true, true, true}},
  };
  scanner::LiteralSet set(literals);
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(set.occurring_in(text), expected) << text;
  }
}

TEST(LiteralSet, AgreesWithSearchingEachLiteralInTurn) {
  const std::vector<std::string_view> literals = {"ab", "ba", "aab", "bbb", "abab", "b a", " "};
  scanner::LiteralSet set(literals);
  // The fixed seed makes the 500 texts repeatable; their lengths run from 0 to 39 over the letters
  // 'a', 'b' and space.
  std::mt19937 generator(7);
  std::uniform_int_distribution<int> pick(0, 2);
  for (int round = 0; round < 500; ++round) {
    std::string text;
    for (int i = 0; i < round % 40; ++i) text += "ab "[pick(generator)];
    EXPECT_EQ(set.occurring_in(text), by_plain_search(literals, text)) << text;
  }
}

}  // namespace
