// Finds which of a fixed list of literals occur in a text, in one pass over the text
// (Hyperscan's literal mode), with the same answer as searching for each literal in turn.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct hs_database;

namespace scanner {

class LiteralSet {
 public:
  // The literals must outlive the set and must not be empty.
  explicit LiteralSet(std::span<const std::string_view> literals);
  ~LiteralSet();
  LiteralSet(const LiteralSet&) = delete;
  LiteralSet& operator=(const LiteralSet&) = delete;

  // found[i] is true when literal i occurs in the text (byte for byte).
  std::vector<bool> occurring_in(std::string_view text) const;

 private:
  std::vector<bool> occurring_by_plain_search(std::string_view text) const;
  bool scratch_fits_this_thread() const;

  std::vector<std::string_view> literals_;
  std::uint64_t id_;                 // tells the sets apart in each thread's scratch
  hs_database* database_ = nullptr;  // null when Hyperscan refused the list
};

}  // namespace scanner
