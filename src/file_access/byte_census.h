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
    // Eight bytes a load, each counted in a table of its own: a load of its own for every byte
    // would nearly double the loads beside the counters' own.
    for (; end - bytes >= 8; bytes += 8) {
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
  // Tables 1 KiB apart would put a value's counters in tables four apart exactly 4 KiB apart,
  // and a processor that first matches a load against older stores by the low twelve bits of
  // their addresses would hold the one's loads behind the other's stores; a cache line more
  // between tables keeps those bits apart.
  static constexpr std::size_t TableEntries = 256 + 16;
  // Lines of their own: a thread beside the counting that reads or waits on a field next to
  // the counters would take the line from under each count of it.
  alignas(64) std::array<std::array<std::uint32_t, TableEntries>, Tables> tables_{};
};

}  // namespace file_access
