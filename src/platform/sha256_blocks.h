// SHA-256 on the processor's SHA instructions, with room for the caller's own work on the bytes
// being hashed. The rounds of each 64-byte block wait on one another and leave much of the core
// idle, so work on the same block done inside the round loop (counting or copying its bytes)
// runs largely in their shadow, where a separate pass over the bytes would cost up to half the
// hash again.
#pragma once

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/sha256.h"

namespace platform {

class Sha256Blocks {
 public:
  // Whether this processor has the SHA instructions; nothing else here may run without them.
  static bool supported();

  // Hashes `bytes`, handing them to `each_piece(const char* piece, std::size_t size)` in
  // consecutive pieces that cover them in order, whole blocks as the rounds take them.
  template <typename EachPiece>
  void update(std::string_view bytes, EachPiece&& each_piece);
  void update(std::string_view bytes) {
    update(bytes, [](const char*, std::size_t) {});
  }

  Sha256Digest finish();

 private:
  static constexpr std::size_t BlockBytes = 64;

  template <typename EachBlock>
  void compress(const char* blocks, std::size_t count, EachBlock& each_block);

  std::array<std::uint32_t, 8> state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<char, BlockBytes> pending_{};  // the start of a block not yet complete
  std::size_t pending_size_ = 0;
  std::uint64_t length_ = 0;
};

namespace sha256_detail {
alignas(16) inline constexpr std::uint32_t RoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
}  // namespace sha256_detail

// The rounds keep the state as the word pairs ABEF and CDGH, four message words per register;
// each sha256rnds2 does two rounds.
template <typename EachBlock>
__attribute__((target("sha,sse4.1,ssse3"))) void Sha256Blocks::compress(const char* blocks,
                                                                        std::size_t count,
                                                                        EachBlock& each_block) {
  const __m128i big_endian = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state_[0]));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state_[4]));
  __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; count > 0; --count, blocks += BlockBytes) {
    const __m128i abef_before = abef;
    const __m128i cdgh_before = cdgh;
    __m128i words[4];
#pragma GCC unroll 16
    for (int quad = 0; quad < 16; ++quad) {
      __m128i& current = words[quad & 3];
      if (quad < 4)
        current = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * quad)), big_endian);
      __m128i scheduled = _mm_add_epi32(current, _mm_load_si128(reinterpret_cast<const __m128i*>(
                                                     &sha256_detail::RoundConstants[4 * quad])));
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, scheduled);
      if (quad >= 3 && quad <= 14) {
        __m128i& next = words[(quad + 1) & 3];
        __m128i shifted = _mm_alignr_epi8(current, words[(quad + 3) & 3], 4);
        next = _mm_sha256msg2_epu32(_mm_add_epi32(next, shifted), current);
      }
      abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(scheduled, 0x0E));
      if (quad >= 1 && quad <= 12) {
        __m128i& previous = words[(quad + 3) & 3];
        previous = _mm_sha256msg1_epu32(previous, current);
      }
    }
    // Here the caller's work runs alongside this block's rounds.
    each_block(blocks, BlockBytes);
    abef = _mm_add_epi32(abef, abef_before);
    cdgh = _mm_add_epi32(cdgh, cdgh_before);
  }
  __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state_[0]), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state_[4]), _mm_alignr_epi8(dchg, feba, 8));
}

template <typename EachPiece>
void Sha256Blocks::update(std::string_view bytes, EachPiece&& each_piece) {
  length_ += bytes.size();
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  if (pending_size_ > 0) {
    std::size_t taken = std::min(left, BlockBytes - pending_size_);
    std::memcpy(pending_.data() + pending_size_, next, taken);
    each_piece(next, taken);
    pending_size_ += taken;
    next += taken;
    left -= taken;
    if (pending_size_ < BlockBytes) return;
    auto nothing_more = [](const char*, std::size_t) {};
    compress(pending_.data(), 1, nothing_more);
    pending_size_ = 0;
  }
  // The blocks are handed over where they lie in `bytes`.
  compress(next, left / BlockBytes, each_piece);
  std::size_t whole = left - left % BlockBytes;
  if (whole < left) {
    std::memcpy(pending_.data(), next + whole, left - whole);
    each_piece(next + whole, left - whole);
    pending_size_ = left - whole;
  }
}

}  // namespace platform
