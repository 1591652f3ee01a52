/*
 * Draws 16 random bytes from the platform and returns them Z85-encoded.
 */
#include "shell/invoke_key.h"

#include <array>

#include "platform/random_bytes.h"
#include "shell/z85.h"

namespace shell {

std::string draw_invoke_key() {
  std::array<std::uint8_t, 16> bytes;
  platform::fill_random(bytes);
  return z85_encode(bytes);
}

}  // namespace shell
