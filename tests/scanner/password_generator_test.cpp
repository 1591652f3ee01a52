#include "scanner/password_generator.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view LettersAndDigits =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::string_view Symbols = "!@#$%^&*()-_=+[]{}|;:,.<>?";

std::string alphabet(bool use_symbols) {
  return std::string(LettersAndDigits) + (use_symbols ? std::string(Symbols) : "");
}

std::string_view seeds(bool use_symbols) { return use_symbols ? "aA3!" : "aA3"; }

// The chi-square value a correct generator exceeds with a chance of about one in a billion,
// by the Wilson-Hilferty approximation at six standard deviations; a fixed tolerance, so the
// tests neither flake nor let a visible bias through.
double chi_square_bound(std::size_t degrees_of_freedom) {
  constexpr double Deviations = 6.0;
  const double k = static_cast<double>(degrees_of_freedom);
  const double spread = std::sqrt(2.0 / (9.0 * k));
  return k * std::pow(1.0 - 2.0 / (9.0 * k) + Deviations * spread, 3.0);
}

double chi_square(const std::vector<double>& observed, const std::vector<double>& expected) {
  double sum = 0;
  for (std::size_t i = 0; i < observed.size(); ++i) {
    const double difference = observed[i] - expected[i];
    sum += difference * difference / expected[i];
  }
  return sum;
}

TEST(GeneratePassword, ClampsTheLengthTo12Through128) {
  struct Case {
    std::uint32_t length;
    std::size_t expected;
  };
  const Case cases[] = {{0, 12},    {5, 12},
                        {11, 12},   {12, 12},
                        {13, 13},   {64, 64},
                        {128, 128}, {129, 128},
                        {200, 128}, {std::numeric_limits<std::uint32_t>::max(), 128}};
  for (bool use_symbols : {false, true}) {
    for (const Case& c : cases) {
      EXPECT_EQ(scanner::generate_password(c.length, use_symbols).size(), c.expected)
          << c.length << " symbols " << use_symbols;
    }
  }
}

TEST(GeneratePassword, DrawsOnlyFromItsAlphabetAndAlwaysHoldsTheSeedCharacters) {
  for (bool use_symbols : {false, true}) {
    const std::string allowed = alphabet(use_symbols);
    for (int round = 0; round < 200; ++round) {
      const std::string password = scanner::generate_password(12, use_symbols);
      for (char c : password) {
        EXPECT_NE(allowed.find(c), std::string::npos) << password;
      }
      for (char seed : seeds(use_symbols)) {
        EXPECT_NE(password.find(seed), std::string::npos) << seed << " in " << password;
      }
    }
  }
}

TEST(GeneratePassword, MayHoldEverySymbolWhenAskedFor) {
  std::string seen;
  for (int round = 0; round < 100; ++round) seen += scanner::generate_password(128, true);
  for (char symbol : Symbols) EXPECT_NE(seen.find(symbol), std::string::npos) << symbol;
}

TEST(GeneratePassword, GivesADifferentPasswordEachTime) {
  EXPECT_NE(scanner::generate_password(16, true), scanner::generate_password(16, true));
}

// Over all characters, minus the one seeded copy of each seed character per password, every
// character of the alphabet is equally frequent.
TEST(GeneratePassword, DrawsEveryCharacterEquallyOften) {
  constexpr int Passwords = 3000;
  constexpr std::size_t Length = 128;
  for (bool use_symbols : {false, true}) {
    const std::string characters = alphabet(use_symbols);
    std::array<double, 256> counts{};
    for (int round = 0; round < Passwords; ++round) {
      for (char c : scanner::generate_password(Length, use_symbols)) {
        ++counts[static_cast<unsigned char>(c)];
      }
    }
    for (char seed : seeds(use_symbols)) counts[static_cast<unsigned char>(seed)] -= Passwords;
    const double draws = double{Passwords} * double(Length - seeds(use_symbols).size());
    std::vector<double> observed;
    for (char c : characters) observed.push_back(counts[static_cast<unsigned char>(c)]);
    const std::vector<double> expected(characters.size(), draws / double(characters.size()));
    EXPECT_LT(chi_square(observed, expected), chi_square_bound(characters.size() - 1))
        << "symbols " << use_symbols;
  }
}

// After the shuffle every position holds a seed character with chance 1/n each and a uniform
// draw otherwise, so no position favours the seeds or any other character.
TEST(GeneratePassword, ShufflesSeedCharactersToEveryPositionAlike) {
  constexpr int Passwords = 6000;
  constexpr std::size_t Length = 12;
  const std::string characters = alphabet(false);
  const std::string_view seeded = seeds(false);
  std::vector<std::array<double, 256>> counts(Length);
  for (int round = 0; round < Passwords; ++round) {
    const std::string password = scanner::generate_password(Length, false);
    for (std::size_t position = 0; position < Length; ++position) {
      ++counts[position][static_cast<unsigned char>(password[position])];
    }
  }
  const double drawn_share = double(Length - seeded.size()) / double(Length);
  std::vector<double> expected;
  for (char c : characters) {
    const double seed_share = seeded.find(c) != std::string_view::npos ? 1.0 / Length : 0.0;
    expected.push_back(Passwords * (seed_share + drawn_share / double(characters.size())));
  }
  for (std::size_t position = 0; position < Length; ++position) {
    std::vector<double> observed;
    for (char c : characters) observed.push_back(counts[position][static_cast<unsigned char>(c)]);
    EXPECT_LT(chi_square(observed, expected), chi_square_bound(characters.size() - 1))
        << "position " << position;
  }
}

TEST(ChiSquareBound, RejectsTheBiasOfAByteTakenModuloTheAlphabet) {
  // A byte modulo 62 gives the first eight characters five chances in 256 instead of four:
  // the bound a fair generator passes must catch that at the draw counts used above.
  constexpr int Rounds = 1000;
  std::vector<double> observed(62);
  for (int round = 0; round < Rounds; ++round) {
    for (int byte = 0; byte < 256; ++byte) ++observed[byte % 62];
  }
  const std::vector<double> expected(62, 256.0 * Rounds / 62);
  EXPECT_GT(chi_square(observed, expected), chi_square_bound(61));
}

}  // namespace
