/*
 * Reports which of a fixed list of literals occur in a text, using one Hyperscan block-mode scan
 * of a literal database compiled when the set is built. It falls back to a find for each literal
 * when the database is missing, the text is too long, scratch cannot be fitted or the scan fails.
 * Each thread keeps one scratch space and a list of the set ids it has been grown for, so a set
 * pays for fitting only on its first scan in each thread.
 */
#include "scanner/literal_set.h"

#include <hs/hs.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

namespace scanner {
namespace {

struct ScratchDeleter {
  void operator()(hs_scratch_t* scratch) const { hs_free_scratch(scratch); }
};

// Marks literal `id` as found; returning 0 lets the scan go on to the other literals.
int record_match(unsigned int id, unsigned long long, unsigned long long, unsigned int,
                 void* context) {
  (*static_cast<std::vector<bool>*>(context))[id] = true;
  return 0;
}

// One scratch space per thread, grown to fit every set this thread has scanned with; growing
// it is costly, so each set is fitted once per thread.
struct ThreadScratch {
  std::unique_ptr<hs_scratch_t, ScratchDeleter> space;
  std::vector<std::uint64_t> fitted_sets;
};

ThreadScratch& thread_scratch() {
  thread_local ThreadScratch scratch;
  return scratch;
}

// Starts at 1 and is taken once for each set built, so no two sets share an id.
std::atomic<std::uint64_t> next_set_id{1};

}  // namespace

bool LiteralSet::scratch_fits_this_thread() const {
  ThreadScratch& scratch = thread_scratch();
  if (std::ranges::find(scratch.fitted_sets, id_) != scratch.fitted_sets.end()) return true;
  // Ownership passes to hs_alloc_scratch, which may grow the space or replace it, and is then
  // taken back.
  hs_scratch_t* raw = scratch.space.release();
  const bool fitted = hs_alloc_scratch(database_, &raw) == HS_SUCCESS;
  scratch.space.reset(raw);
  if (fitted) scratch.fitted_sets.push_back(id_);
  return fitted;
}

LiteralSet::LiteralSet(std::span<const std::string_view> literals)
    : literals_(literals.begin(), literals.end()), id_(next_set_id++) {
  std::vector<const char*> expressions;
  std::vector<std::size_t> lengths;
  // Single-match: each literal reports at most once per scan, however often it occurs.
  std::vector<unsigned int> flags(literals_.size(), HS_FLAG_SINGLEMATCH);
  std::vector<unsigned int> ids;
  for (std::size_t i = 0; i < literals_.size(); ++i) {
    expressions.push_back(literals_[i].data());
    lengths.push_back(literals_[i].size());
    ids.push_back(static_cast<unsigned int>(i));
  }
  hs_compile_error_t* error = nullptr;
  if (hs_compile_lit_multi(expressions.data(), flags.data(), ids.data(), lengths.data(),
                           static_cast<unsigned int>(literals_.size()), HS_MODE_BLOCK, nullptr,
                           &database_, &error) != HS_SUCCESS) {
    hs_free_compile_error(error);
    // A null database sends every search to the plain search.
    database_ = nullptr;
  }
}

LiteralSet::~LiteralSet() { hs_free_database(database_); }

std::vector<bool> LiteralSet::occurring_in(std::string_view text) const {
  if (database_ == nullptr || text.size() > std::numeric_limits<unsigned int>::max()) {
    return occurring_by_plain_search(text);
  }
  if (!scratch_fits_this_thread()) return occurring_by_plain_search(text);
  std::vector<bool> found(literals_.size(), false);
  if (hs_scan(database_, text.data(), static_cast<unsigned int>(text.size()), 0,
              thread_scratch().space.get(), record_match, &found) != HS_SUCCESS) {
    return occurring_by_plain_search(text);
  }
  return found;
}

std::vector<bool> LiteralSet::occurring_by_plain_search(std::string_view text) const {
  std::vector<bool> found(literals_.size(), false);
  for (std::size_t i = 0; i < literals_.size(); ++i) {
    found[i] = text.find(literals_[i]) != std::string_view::npos;
  }
  return found;
}

}  // namespace scanner
