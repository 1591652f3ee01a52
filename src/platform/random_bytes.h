// Cryptographically secure random bytes from the kernel's random source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

// Fills the buffer; aborts the process if the kernel cannot deliver (it never should).
void fill_random(std::span<std::uint8_t> buffer);

// A uniformly drawn number in [0, bound), by rejection sampling; bound must be above 0.
std::uint32_t random_below(std::uint32_t bound);

}  // namespace platform
