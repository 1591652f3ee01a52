#include "scanner/password_generator.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/random_bytes.h"

namespace scanner {
namespace {

// Letters, capitals and digits first, the symbols last, so one text serves both alphabets.
constexpr std::string_view FullAlphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    "!@#$%^&*()-_=+[]{}|;:,.<>?";
constexpr std::size_t LettersAndDigits = 62;

}  // namespace

std::string generate_password(std::uint32_t length, bool use_symbols) {
  const std::size_t size =
      std::min(std::max(length, ShortestGeneratedPassword), LongestGeneratedPassword);
  const std::string_view alphabet =
      use_symbols ? FullAlphabet : FullAlphabet.substr(0, LettersAndDigits);

  // The kernel's generator, never a seeded general-purpose one: passwords must not be
  // predictable from earlier output.
  std::string password = use_symbols ? "aA3!" : "aA3";
  password.reserve(size);
  while (password.size() < size) {
    password.push_back(
        alphabet[platform::random_below(static_cast<std::uint32_t>(alphabet.size()))]);
  }
  for (std::size_t i = 1; i < size; ++i) {
    const std::size_t j = platform::random_below(static_cast<std::uint32_t>(i + 1));
    std::swap(password[i], password[j]);
  }
  return password;
}

}  // namespace scanner
