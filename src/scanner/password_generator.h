// Random passwords from the kernel's random source.
#pragma once

#include <cstdint>
#include <string>

namespace scanner {

constexpr std::uint32_t ShortestGeneratedPassword = 12;
constexpr std::uint32_t LongestGeneratedPassword = 128;

// A password of `length` characters clamped to 12..128, drawn from letters and digits (and 26
// symbols when asked). It always holds 'a', 'A' and '3' (and '!' with symbols), shuffled in,
// so every class is present; the other characters are independent uniform draws.
std::string generate_password(std::uint32_t length, bool use_symbols);

}  // namespace scanner
