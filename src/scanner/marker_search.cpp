#include "scanner/marker_search.h"

#include <hs/hs.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "scanner/file_rule_tables.h"

namespace scanner {
namespace {

// Every distinct marker, sorted, so that a marker's id is its index here.
std::vector<std::string_view> all_markers() {
  std::vector<std::string_view> markers;
  auto add_rules = [&](const auto& table) {
    for (const MarkerRule& rule : table) markers.push_back(rule.marker);
  };
  add_rules(MalwareMarkerTable);
  add_rules(ScriptMarkerTable);
  add_rules(MacroMarkerTable);
  add_rules(PdfMarkerTable);
  markers.insert(markers.end(), MalwareWordingMarkers.begin(), MalwareWordingMarkers.end());
  markers.insert(markers.end(), InterpreterMarkers.begin(), InterpreterMarkers.end());
  markers.insert(markers.end(), LinkMarkers.begin(), LinkMarkers.end());
  std::ranges::sort(markers);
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
};

// Literal mode: the markers are matched as plain bytes, never as patterns. Each reports once.
MarkerDatabase compile_markers() {
  MarkerDatabase compiled{all_markers(), nullptr};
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
    throw std::runtime_error("marker database does not compile: " + message);
  }
  compiled.database.reset(database);
  return compiled;
}

const MarkerDatabase& marker_database() {
  static const MarkerDatabase compiled = compile_markers();
  return compiled;
}

// Scratch space belongs to one thread at a time; each thread keeps its own.
hs_scratch_t* thread_scratch(const hs_database_t* database) {
  thread_local std::unique_ptr<hs_scratch_t, ScratchDeleter> scratch;
  hs_scratch_t* raw = scratch.release();
  if (hs_alloc_scratch(database, &raw) != HS_SUCCESS) throw std::bad_alloc();
  scratch.reset(raw);
  return raw;
}

int record_hit(unsigned id, unsigned long long, unsigned long long, unsigned, void* context) {
  (*static_cast<std::vector<bool>*>(context))[id] = true;
  return 0;
}

}  // namespace

MarkerHits::MarkerHits(std::string_view text_view) {
  const MarkerDatabase& compiled = marker_database();
  found_.assign(compiled.markers.size(), false);
  if (text_view.empty()) return;
  hs_scratch_t* scratch = thread_scratch(compiled.database.get());
  // A 5 MiB head always fits the unsigned length the scan takes.
  if (hs_scan(compiled.database.get(), text_view.data(), static_cast<unsigned>(text_view.size()), 0,
              scratch, record_hit, &found_) == HS_SUCCESS)
    return;
  // Should the engine ever refuse, the plain substring tests give the same answers.
  for (std::size_t i = 0; i < compiled.markers.size(); ++i)
    found_[i] = text_view.find(compiled.markers[i]) != std::string_view::npos;
}

const std::vector<std::string_view>& MarkerHits::markers() { return marker_database().markers; }

bool MarkerHits::contains(std::string_view marker) const {
  const auto& markers = marker_database().markers;
  auto it = std::ranges::lower_bound(markers, marker);
  if (it == markers.end() || *it != marker) throw std::logic_error("not a table marker");
  return found_[static_cast<std::size_t>(it - markers.begin())];
}

}  // namespace scanner
