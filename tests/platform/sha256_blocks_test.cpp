/*
 * Compares Sha256Blocks against sha256_hex and against known digests. Where supported() says the
 * processor lacks SHA instructions, the tests are skipped. update takes input in pieces of any
 * size and may hand a callback each fed byte, in order, as ranges inside the piece just given.
 * finish returns the digest, which is printed with hex_lower.
 */
#include "platform/sha256_blocks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::string random_bytes(std::size_t size, std::mt19937& generator) {
  std::string bytes(size, '\0');
  // generator() gives 32 random bits, and the cast keeps only the low byte.
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

// Fed in pieces of every shape, the hash is OpenSSL's, and the caller is shown each byte once,
// in order, from where it lies in what was fed.
TEST(Sha256Blocks, MatchesOpenSslAndShowsEveryByteOnceWhateverThePieces) {
  if (!platform::Sha256Blocks::supported()) GTEST_SKIP() << "no SHA instructions here";
  std::mt19937 generator(7);
  std::vector<std::size_t> sizes;
  // Every size up to 200 crosses the 64-byte block boundaries and padding cases one by one. The
  // large sizes add many whole blocks and an uneven tail.
  for (std::size_t size = 0; size <= 200; ++size) sizes.push_back(size);
  for (std::size_t size : {1000, 4095, 65536, 1048576 + 13}) sizes.push_back(size);
  for (std::size_t size : sizes) {
    const std::string bytes = random_bytes(size, generator);
    platform::Sha256Blocks hash;
    std::string shown;
    std::size_t fed = 0;
    while (fed < size) {
      // A piece is 0 to 149 bytes, capped by what is left, so empty updates and pieces that span a
      // block boundary both occur.
      std::size_t piece = std::min<std::size_t>(size - fed, generator() % 150);
      std::string_view fed_piece(bytes.data() + fed, piece);
      hash.update(fed_piece, [&](const char* at, std::size_t count) {
        // Each range the callback is shown must lie inside the current piece, so the caller can
        // index its own buffer with it.
        EXPECT_GE(at, fed_piece.data());
        EXPECT_LE(at + count, fed_piece.data() + fed_piece.size());
        shown.append(at, count);
      });
      fed += piece;
    }
    EXPECT_EQ(shown, bytes) << size;
    EXPECT_EQ(platform::hex_lower(hash.finish()), platform::sha256_hex(bytes)) << size;
  }
}

TEST(Sha256Blocks, GivesTheKnownDigests) {
  if (!platform::Sha256Blocks::supported()) GTEST_SKIP() << "no SHA instructions here";
  struct Case {
    std::string input;
    std::string digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& [input, digest] : cases) {
    platform::Sha256Blocks hash;
    hash.update(input);
    EXPECT_EQ(platform::hex_lower(hash.finish()), digest) << input.substr(0, 20);
  }
}

}  // namespace
