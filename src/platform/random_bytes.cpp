/*
 * Random bytes come from the kernel's getrandom, and uniform integers are built from them by
 * rejection, each 32-bit draw from four bytes read little-endian.
 */
#include "platform/random_bytes.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace platform {

void fill_random(std::span<std::uint8_t> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    // getrandom may fill less than was asked, so the loop carries on after what it gave.
    ssize_t got = ::getrandom(buffer.data() + filled, buffer.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      std::fputs("the kernel's random source failed\n", stderr);
      std::abort();
    }
    filled += static_cast<std::size_t>(got);
  }
}

std::uint32_t random_below(std::uint32_t bound) {
  // Draws at or above the largest multiple of bound would favour the small results.
  const std::uint32_t limit =
      std::numeric_limits<std::uint32_t>::max() - std::numeric_limits<std::uint32_t>::max() % bound;
  for (;;) {
    std::uint8_t bytes[4];
    fill_random(bytes);
    std::uint32_t draw =
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    // With bound 10, limit is 4294967290: draws 0 to 4294967289 give each result equally often,
    // and the few above are drawn again.
    if (draw < limit) return draw % bound;
  }
}

}  // namespace platform
