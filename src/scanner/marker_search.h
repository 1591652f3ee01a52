// Which of the analysis's markers occur in one text view, found in a single pass over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace scanner {

// Sets of the marker tables an analysis consults; only those are searched, as a smaller set of
// literals is searched faster.
using MarkerTables = unsigned;
inline constexpr MarkerTables MalwareMarkers = 1u << 0;   // MalwareMarkerTable
inline constexpr MarkerTables ScriptMarkers = 1u << 1;    // ScriptMarkerTable
inline constexpr MarkerTables MacroMarkers = 1u << 2;     // MacroMarkerTable
inline constexpr MarkerTables PdfMarkers = 1u << 3;       // PdfMarkerTable
inline constexpr MarkerTables WordingMarkers = 1u << 4;   // MalwareWordingMarkers
inline constexpr MarkerTables ShortcutMarkers = 1u << 5;  // InterpreterMarkers, LinkMarkers
inline constexpr MarkerTables AllMarkerTables = (1u << 6) - 1;

class MarkerHits {
 public:
  // Searches every marker of `tables` at once.
  MarkerHits(std::string_view text_view, MarkerTables tables);
  // The hits `marks` tells of, as search() gives them for the stretches of one text view.
  MarkerHits(MarkerTables tables, std::uint64_t marks);

  // The markers of `tables` that occur in `text`: bit i for markers(tables)[i]. Searches on
  // several threads at once are fine.
  static std::uint64_t search(MarkerTables tables, std::string_view text);

  // The length of the longest marker of `tables`.
  static std::size_t longest_marker(MarkerTables tables);

  // Whether `marker`, one of the searched tables' markers, occurs in the text; the same answer
  // as a substring test.
  bool contains(std::string_view marker) const;

  // Every marker of `tables`, sorted.
  static const std::vector<std::string_view>& markers(MarkerTables tables);

 private:
  const std::vector<std::string_view>* markers_;
  std::uint64_t found_;
};

}  // namespace scanner
