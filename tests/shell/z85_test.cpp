/*
 * Checks z85_encode against fixed byte sequences and their expected text, from empty input to
 * all-zero and all-0xFF words, and checks that each invoke key drawn is twenty characters of the
 * Z85 alphabet.
 */
#include "shell/z85.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>
#include <vector>

#include "shell/invoke_key.h"

namespace {

struct Case {
  std::vector<std::uint8_t> bytes;
  std::string_view text;
};

TEST(Z85, EncodesTheRfcTestVectorAndTheExtremes) {
  const Case cases[] = {
      {{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B}, "HelloWorld"},  // ZeroMQ RFC 32
      {{}, ""},
      {{0, 0, 0, 0}, "00000"},
      {{0xFF, 0xFF, 0xFF, 0xFF}, "%nSc0"},
  };
  for (const Case& c : cases) EXPECT_EQ(shell::z85_encode(c.bytes), c.text);
}

TEST(InvokeKey, IsTwentyZ85CharactersDrawnAnewEachTime) {
  constexpr std::string_view alphabet =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  std::set<std::string> keys;
  for (int i = 0; i < 8; ++i) {
    std::string key = shell::draw_invoke_key();
    ASSERT_EQ(key.size(), 20u);
    EXPECT_EQ(key.find_first_not_of(alphabet), std::string::npos) << key;
    keys.insert(key);
  }
  // Eight draws must give eight distinct keys; any repeat shrinks the set and fails this.
  EXPECT_EQ(keys.size(), 8u);
}

}  // namespace
