// How often each byte value occurs in the bytes counted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace file_access {

using ByteCounts = std::array<std::uint32_t, 256>;

class ByteCensus {
 public:
  void count(const char* bytes, std::size_t size) {
    const char* const end = bytes + size;
    // Eight bytes a load, each counted in a table of its own: a separate load for every byte
    // doubles the loads the counters' own loads and stores queue behind.
    for (; static_cast<std::size_t>(end - bytes) >= sizeof(std::uint64_t); bytes += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes, sizeof word);
#pragma GCC unroll 8
      for (std::size_t lane = 0; lane < Tables; ++lane)
        ++tables_[lane][(word >> (8 * lane)) & 0xff];
    }
    for (; bytes < end; ++bytes) ++tables_[0][static_cast<unsigned char>(*bytes)];
  }

  ByteCounts totals() const {
    ByteCounts totals{};
    for (const auto& table : tables_)
      for (std::size_t value = 0; value < totals.size(); ++value) totals[value] += table[value];
    return totals;
  }

 private:
  // Eight tables taken in turn, so that a run of one value does not wait on a single counter.
  static constexpr std::size_t Tables = 8;
  // Tables 1 KiB apart put a value's counters in every fourth table exactly 4 KiB apart, where
  // the processor takes a load for one of a store to the other until their full addresses are
  // compared; an odd number of cache lines between tables keeps them apart.
  static constexpr std::size_t TableEntries = 256 + 16;
  // Lines of their own: a thread beside the counting that reads or waits on a field next to
  // the counters would take the line from under each count of it.
  alignas(64) std::array<std::array<std::uint32_t, TableEntries>, Tables> tables_{};
};

}  // namespace file_access
