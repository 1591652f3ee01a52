/*
 * Searches a text for the markers of any combination of rule tables, given as a bit mask, and
 * records the hits as one bit per marker. The first time a mask is used, its markers are gathered,
 * sorted, stripped of duplicates and compiled into a Hyperscan literal database. A marker's id is
 * its index in that sorted list, so MarkerHits::contains finds its bit by binary search. Searches
 * use a scratch space for each thread and fall back to substring tests if the scan fails.
 */
#include "scanner/marker_search.h"

#include <hs/hs.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "scanner/file_rule_tables.h"

namespace scanner {
namespace {

// Every distinct marker of `tables`, sorted, so that a marker's id is its index here.
std::vector<std::string_view> markers_of(MarkerTables tables) {
  std::vector<std::string_view> markers;
  auto add_rules = [&](MarkerTables table, const auto& rules) {
    // A table outside the mask adds nothing; a marker found in two tables appears twice until the
    // duplicates are removed below.
    if ((tables & table) == 0) return;
    for (const MarkerRule& rule : rules) markers.push_back(rule.marker);
  };
  auto add_markers = [&](MarkerTables table, const auto& list) {
    if ((tables & table) != 0) markers.insert(markers.end(), list.begin(), list.end());
  };
  add_rules(MalwareMarkers, MalwareMarkerTable);
  add_rules(ScriptMarkers, ScriptMarkerTable);
  add_rules(MacroMarkers, MacroMarkerTable);
  add_rules(PdfMarkers, PdfMarkerTable);
  add_markers(WordingMarkers, MalwareWordingMarkers);
  add_markers(ShortcutMarkers, InterpreterMarkers);
  add_markers(ShortcutMarkers, LinkMarkers);
  std::ranges::sort(markers);
  // Removing duplicates after the sort keeps each marker once, so the ids run densely from 0 to
  // n-1 and a marker's bit does not depend on which table it came from.
  markers.erase(std::unique(markers.begin(), markers.end()), markers.end());
  return markers;
}

struct DatabaseDeleter {
  void operator()(hs_database_t* database) const { hs_free_database(database); }
};
struct ScratchDeleter {
  void operator()(hs_scratch_t* scratch) const { hs_free_scratch(scratch); }
};

struct MarkerDatabase {
  std::vector<std::string_view> markers;
  std::unique_ptr<hs_database_t, DatabaseDeleter> database;
  // Length of the longest marker in bytes; 0 when the set has no markers.
  std::size_t longest = 0;
};

// Every marker has a bit of its own in a search's marks.
static_assert(MalwareMarkerTable.size() + ScriptMarkerTable.size() + MacroMarkerTable.size() +
                  PdfMarkerTable.size() + MalwareWordingMarkers.size() + InterpreterMarkers.size() +
                  LinkMarkers.size() <=
              64);

// Literal mode: the markers are matched as plain bytes, never as patterns. Each reports once.
MarkerDatabase compile_markers(MarkerTables tables) {
  MarkerDatabase compiled{markers_of(tables), nullptr};
  for (std::string_view marker : compiled.markers) {
    compiled.longest = std::max(compiled.longest, marker.size());
  }
  // An empty mask has no markers and gets no database; search returns before it would need one.
  if (compiled.markers.empty()) return compiled;
  std::vector<const char*> literals;
  std::vector<std::size_t> lengths;
  std::vector<unsigned> flags(compiled.markers.size(), HS_FLAG_SINGLEMATCH);
  std::vector<unsigned> ids;
  for (std::size_t i = 0; i < compiled.markers.size(); ++i) {
    literals.push_back(compiled.markers[i].data());
    lengths.push_back(compiled.markers[i].size());
    ids.push_back(static_cast<unsigned>(i));
  }
  hs_database_t* database = nullptr;
  hs_compile_error_t* error = nullptr;
  if (hs_compile_lit_multi(literals.data(), flags.data(), ids.data(), lengths.data(),
                           static_cast<unsigned>(literals.size()), HS_MODE_BLOCK, nullptr,
                           &database, &error) != HS_SUCCESS) {
    std::string message = error ? error->message : "unknown error";
    hs_free_compile_error(error);
    // The throw also passes through the call_once in marker_database, which leaves that mask's
    // flag unset, so a later search tries the compile again.
    throw std::runtime_error("marker database does not compile: " + message);
  }
  compiled.database.reset(database);
  return compiled;
}

// Each set of tables is compiled the first time it is searched.
const MarkerDatabase& marker_database(MarkerTables tables) {
  // The mask indexes the arrays below, so a bit outside AllMarkerTables would run past their end.
  if ((tables & ~AllMarkerTables) != 0) throw std::logic_error("not a set of marker tables");
  static std::array<std::once_flag, AllMarkerTables + 1> compiled_once;
  static std::array<MarkerDatabase, AllMarkerTables + 1> compiled;
  // call_once runs the first compile of each mask once even when threads race; each mask has its
  // own flag.
  std::call_once(compiled_once[tables], [&] { compiled[tables] = compile_markers(tables); });
  return compiled[tables];
}

// Scratch space belongs to one thread at a time; each thread keeps its own.
hs_scratch_t* thread_scratch(const hs_database_t* database) {
  thread_local std::unique_ptr<hs_scratch_t, ScratchDeleter> scratch;
  // hs_alloc_scratch grows this thread's existing scratch when the database needs more, so one
  // space serves every mask; a failure is thrown as bad_alloc.
  hs_scratch_t* raw = scratch.release();
  if (hs_alloc_scratch(database, &raw) != HS_SUCCESS) throw std::bad_alloc();
  scratch.reset(raw);
  return raw;
}

int record_hit(unsigned id, unsigned long long, unsigned long long, unsigned, void* context) {
  *static_cast<std::uint64_t*>(context) |= std::uint64_t{1} << id;
  return 0;
}

}  // namespace

MarkerHits::MarkerHits(std::string_view text_view, MarkerTables tables)
    : MarkerHits(tables, search(tables, text_view)) {}

MarkerHits::MarkerHits(MarkerTables tables, std::uint64_t marks)
    : markers_(&marker_database(tables).markers), found_(marks) {}

std::uint64_t MarkerHits::search(MarkerTables tables, std::string_view text) {
  const MarkerDatabase& compiled = marker_database(tables);
  std::uint64_t marks = 0;
  // Nothing can match an empty text, and a mask with no markers has no database to scan with.
  if (text.empty() || compiled.markers.empty()) return marks;
  hs_scratch_t* scratch = thread_scratch(compiled.database.get());
  // A 5 MiB head always fits the unsigned length the scan takes.
  if (hs_scan(compiled.database.get(), text.data(), static_cast<unsigned>(text.size()), 0, scratch,
              record_hit, &marks) == HS_SUCCESS)
    return marks;
  // Should the engine ever refuse, the plain substring tests give the same answers.
  marks = 0;
  for (std::size_t i = 0; i < compiled.markers.size(); ++i) {
    if (text.find(compiled.markers[i]) != std::string_view::npos) marks |= std::uint64_t{1} << i;
  }
  return marks;
}

std::size_t MarkerHits::longest_marker(MarkerTables tables) {
  return marker_database(tables).longest;
}

const std::vector<std::string_view>& MarkerHits::markers(MarkerTables tables) {
  return marker_database(tables).markers;
}

bool MarkerHits::contains(std::string_view marker) const {
  auto it = std::ranges::lower_bound(*markers_, marker);
  // A marker missing from the sorted list is a caller error and is thrown rather than answered
  // with false.
  if (it == markers_->end() || *it != marker)
    throw std::logic_error("not a marker of the searched tables");
  // The iterator's distance from the start is the marker's id; for example, the third marker tests
  // bit 2.
  return (found_ >> (it - markers_->begin())) & 1;
}

}  // namespace scanner
