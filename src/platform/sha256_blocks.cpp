/*
 * Runtime detection of the SHA instructions, and the padding that closes a message before the
 * state is written out as big-endian words.
 */
#include "platform/sha256_blocks.h"

#include <cpuid.h>

namespace platform {

bool Sha256Blocks::supported() {
  // The cpuid checks run once, on the first call, and their answer is kept in a static.
  static const bool has_instructions = [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    const bool ssse3 = (ecx & bit_SSSE3) != 0;
    const bool sse41 = (ecx & bit_SSE4_1) != 0;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    return ssse3 && sse41 && (ebx & bit_SHA) != 0;
  }();
  return has_instructions;
}

Sha256Digest Sha256Blocks::finish() {
  // Read before the padding's update, which adds to length_.
  const std::uint64_t length_in_bits = length_ * 8;
  // The padding: one bit, zeros up to the last eight bytes of a block, then the length.
  std::array<char, 2 * BlockBytes> padding{};
  padding[0] = static_cast<char>(0x80);
  // Room for 0x80 and the 8 length bytes: 10 pending bytes take 54 of padding, one block; 56 or
  // more pending need a second block, 60 taking 68.
  std::size_t padding_size =
      (pending_size_ < BlockBytes - 8 ? BlockBytes : 2 * BlockBytes) - pending_size_;
  for (int i = 0; i < 8; ++i)
    padding[padding_size - 1 - i] = static_cast<char>(length_in_bits >> (8 * i));
  update(std::string_view(padding.data(), padding_size));
  Sha256Digest digest;
  for (std::size_t word = 0; word < state_.size(); ++word)
    for (int byte = 0; byte < 4; ++byte)
      digest[4 * word + byte] = static_cast<std::uint8_t>(state_[word] >> (24 - 8 * byte));
  return digest;
}

}  // namespace platform
