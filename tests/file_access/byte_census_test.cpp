#include "file_access/byte_census.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace {

using file_access::ByteCounts;

ByteCounts one_at_a_time(std::string_view bytes) {
  ByteCounts counts{};
  for (char byte : bytes) ++counts[static_cast<unsigned char>(byte)];
  return counts;
}

// Bytes that differ from their neighbours, with runs of one value in them.
std::string mixed_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>(i % 97 < 40 ? 0xff : (i * 151) ^ (i >> 9));
  return bytes;
}

std::string every_value(int times) {
  std::string bytes;
  for (int round = 0; round < times; ++round)
    for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  return bytes;
}

struct Case {
  const char* name;
  std::string bytes;
};

std::vector<Case> cases() {
  std::vector<Case> all;
  for (std::size_t size : {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 65})
    all.push_back({"mixed", mixed_bytes(size)});
  all.push_back({"large", mixed_bytes(3 * 1048576 + 5)});
  all.push_back({"every value", every_value(1)});
  all.push_back({"every value, three times and a byte", every_value(3) + '\x80'});
  all.push_back({"one value", std::string(100'003, '\x07')});
  all.push_back({"zeros", std::string(4099, '\0')});
  return all;
}

// Whatever the size and wherever the bytes start in memory, the census counts each byte once,
// as a plain count one byte at a time does.
TEST(ByteCensus, CountsAsAPlainCountWhateverTheSizeAndStart) {
  for (const Case& c : cases()) {
    for (std::size_t start = 0; start < 8; ++start) {
      // The bytes copied to `start` bytes past an aligned address.
      std::string buffer(start, '\x55');
      buffer += c.bytes;
      file_access::ByteCensus census;
      census.count(buffer.data() + start, c.bytes.size());
      EXPECT_EQ(census.totals(), one_at_a_time(c.bytes))
          << c.name << ", " << c.bytes.size() << " bytes from " << start;
    }
  }
}

// The hash hands the census its bytes in pieces of every size, the tail of one block and the
// start of the next among them: the totals are those of the bytes as a whole.
TEST(ByteCensus, CountsBytesGivenInPiecesAsTheWhole) {
  for (const Case& c : cases()) {
    for (std::size_t piece : {1, 3, 8, 13, 64, 100}) {
      file_access::ByteCensus census;
      for (std::size_t at = 0; at < c.bytes.size(); at += piece)
        census.count(c.bytes.data() + at, std::min(piece, c.bytes.size() - at));
      EXPECT_EQ(census.totals(), one_at_a_time(c.bytes))
          << c.name << ", " << c.bytes.size() << " bytes in pieces of " << piece;
    }
  }
}

}  // namespace
