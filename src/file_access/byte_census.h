// How often each byte value occurs in the bytes counted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace file_access {

using ByteCounts = std::array<std::uint32_t, 256>;

class ByteCensus {
 public:
  void count(const char* bytes, std::size_t size) {
    std::size_t i = 0;
    for (; i + 4 <= size; i += 4) {
      ++tables_[0][static_cast<unsigned char>(bytes[i])];
      ++tables_[1][static_cast<unsigned char>(bytes[i + 1])];
      ++tables_[2][static_cast<unsigned char>(bytes[i + 2])];
      ++tables_[3][static_cast<unsigned char>(bytes[i + 3])];
    }
    for (; i < size; ++i) ++tables_[0][static_cast<unsigned char>(bytes[i])];
  }

  ByteCounts totals() const {
    ByteCounts totals{};
    for (const auto& table : tables_)
      for (std::size_t value = 0; value < totals.size(); ++value) totals[value] += table[value];
    return totals;
  }

 private:
  // Four tables taken in turn, so that a run of one value does not wait on a single counter.
  std::array<ByteCounts, 4> tables_{};
};

}  // namespace file_access
