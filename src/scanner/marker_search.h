// Which of the analysis's markers occur in one text view, found in a single pass over it.
#pragma once

#include <string_view>
#include <vector>

namespace scanner {

class MarkerHits {
 public:
  // Searches every marker of the file rule tables at once.
  explicit MarkerHits(std::string_view text_view);

  // Whether `marker`, one of the tables' markers, occurs in the text; the same answer as a
  // substring test.
  bool contains(std::string_view marker) const;

  // Every marker searched: those of the four phrase tables and the single-purpose ones.
  static const std::vector<std::string_view>& markers();

 private:
  std::vector<bool> found_;
};

}  // namespace scanner
