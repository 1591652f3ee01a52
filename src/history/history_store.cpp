#include "history/history_store.h"

#include <chrono>
#include <cstdio>
#include <optional>

#include "history/history_chain.h"
#include "history/json_text.h"
#include "ipc/json_writer.h"
#include "platform/data_file.h"
#include "platform/known_folders.h"

namespace history {
namespace {

std::uint64_t seconds_since_epoch() {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

std::string previous_sig_for_append(const nlohmann::json& entries) {
  if (entries.empty()) return ChainStart;
  const nlohmann::json& last = entries.back();
  if (!last.is_object()) return ChainStart;
  auto sig = last.find("sig");
  if (sig == last.end() || !sig->is_string()) return ChainStart;
  return sig->get<std::string>();
}

// Drops the oldest entries beyond the limit. The entries that passed the check before the
// trim are signed again from ChainStart, so a history only the program has written always
// checks from ChainStart; entries from the first failing one on keep their signatures, so
// a change made outside the program is still reported.
void trim_to_limit(nlohmann::json& entries) {
  if (entries.size() <= MaxHistoryEntries) return;
  std::size_t passed = count_passing_entries(entries);
  std::size_t dropped = entries.size() - MaxHistoryEntries;
  entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(dropped));
  resign_entries(entries, passed > dropped ? passed - dropped : 0);
}

// Each append writes every element back, by recursion and in the pretty form, whose size
// grows with the square of the nesting depth: a file nested deeper than this is unreadable.
constexpr int MaxNestingDepth = 128;

// The history a file's text holds when it is one JSON array and nothing else.
std::optional<nlohmann::json> parse_history(const std::string& contents) {
  if (json_reader_would_misread(contents) || nests_deeper_than(contents, MaxNestingDepth)) {
    return std::nullopt;
  }
  auto entries = nlohmann::json::parse(contents, nullptr, false);
  if (entries.is_discarded() || !entries.is_array()) return std::nullopt;
  return entries;
}

// history.json as it was found.
struct StoredHistory {
  enum class Found { NoFile, Unreadable, Damaged, History };
  Found found;
  nlohmann::json entries = nlohmann::json::array();  // the file's array when found is History
  std::string read_error = "";                       // why a file that is there was not read
};

// `contents` as read_data_file gives them.
StoredHistory stored_history(const Result<std::optional<std::string>>& contents) {
  using Found = StoredHistory::Found;
  if (!contents) return {.found = Found::Unreadable, .read_error = contents.error()};
  if (!*contents) return {.found = Found::NoFile};
  auto entries = parse_history(**contents);
  if (!entries) return {.found = Found::Damaged};
  return {.found = Found::History, .entries = std::move(*entries)};
}

// "20261215T210004Z": the time in UTC, to the second.
std::string utc_time_text(std::chrono::system_clock::time_point now) {
  auto seconds = std::chrono::floor<std::chrono::seconds>(now);
  auto day = std::chrono::floor<std::chrono::days>(seconds);
  std::chrono::year_month_day date(day);
  std::chrono::hh_mm_ss time(seconds - day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

// Keeps a history that is about to be replaced beside it, as
// "history.json.damaged-<UTC time>", with "-2", "-3", ... when copies of that second exist.
Result<void> keep_damaged_copy(const platform::DataFileChange& change) {
  std::string name = change.name() + ".damaged-" + utc_time_text(std::chrono::system_clock::now());
  constexpr int MaxCopiesASecond = 100;
  for (int copy = 1; copy <= MaxCopiesASecond; ++copy) {
    std::string candidate = copy == 1 ? name : name + "-" + std::to_string(copy);
    auto kept = change.keep_under_new_name(candidate);
    if (!kept) return Failure(kept.error());
    if (*kept) return {};
  }
  return Failure("every name for a copy is taken");
}

}  // namespace

std::string history_path() {
  std::string base = platform::roaming_app_data_folder()
                         .or_else(platform::profile_folder)
                         .value_or(platform::temporary_folder());
  std::string product_folder = platform::join_path(base, "Quorvane");
  (void)platform::create_data_folder(product_folder);  // the write that follows reports it
  return platform::join_path(product_folder, "history.json");
}

Result<void> append_history_entry(std::string_view event_type, std::string_view target,
                                  std::uint32_t risk_score, bool safe) {
  // Held until the new history has replaced the old, so that no other append that read the
  // same history drops this entry when it writes.
  auto change = platform::lock_for_change(history_path());
  if (!change) return Failure("Failed to write history: " + change.error());
  StoredHistory stored = stored_history(change->read(MaxDataFileBytes));
  // A history that is there but cannot be read now is kept, not replaced by a new one; one
  // that was read but is damaged is replaced, and first kept beside it.
  if (stored.found == StoredHistory::Found::Unreadable) {
    return Failure("Failed to read history: " + stored.read_error);
  }
  if (stored.found == StoredHistory::Found::Damaged) {
    if (auto kept = keep_damaged_copy(*change); !kept) {
      return Failure("Failed to keep a copy of the damaged history: " + kept.error());
    }
  }
  nlohmann::json& entries = stored.entries;
  std::string previous = previous_sig_for_append(entries);
  nlohmann::json entry = {{"type", event_type},
                          {"target", target},
                          {"risk_score", risk_score},
                          {"safe", safe},
                          {"timestamp", seconds_since_epoch()}};
  entry["sig"] = chain_hash(previous, chain_canonical_text(entry));
  entries.push_back(std::move(entry));
  trim_to_limit(entries);
  JsonWriter writer(JsonWriter::Style::Pretty);
  writer.value(entries);
  if (auto written = change->replace(writer.text()); !written) {
    return Failure("Failed to write history: " + written.error());
  }
  return {};
}

nlohmann::json integrity_warning_entry(std::size_t passed_entries) {
  return {{"type", "integrity-warning"},
          {"target", "History was modified outside Quorvane at entry #" +
                         std::to_string(passed_entries) +
                         ". Older entries after that point have been hidden."},
          {"risk_score", 100},
          {"safe", false},
          {"timestamp", 0},
          {"sig", ""}};
}

nlohmann::json checked_history() {
  StoredHistory stored = stored_history(platform::read_data_file(history_path(), MaxDataFileBytes));
  if (stored.found == StoredHistory::Found::Damaged) {
    return nlohmann::json::array({integrity_warning_entry(0)});
  }
  nlohmann::json entries = std::move(stored.entries);
  std::size_t passed = count_passing_entries(entries);
  if (passed == entries.size()) return entries;
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(passed), entries.end());
  entries.push_back(integrity_warning_entry(passed));
  return entries;
}

}  // namespace history
