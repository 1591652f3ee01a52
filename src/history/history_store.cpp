#include "history/history_store.h"

#include <chrono>

#include "history/history_chain.h"
#include "history/json_text.h"
#include "ipc/json_writer.h"
#include "platform/files.h"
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

// The history a file's text holds: empty unless it is a JSON array.
nlohmann::json parse_history(const std::string& contents) {
  if (starts_with_byte_order_mark(contents)) return nlohmann::json::array();
  bool too_deep = false;
  auto note_depth = [&too_deep](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
    if (depth > MaxNestingDepth) too_deep = true;
    return true;
  };
  auto entries = nlohmann::json::parse(contents, note_depth, false);
  if (too_deep || entries.is_discarded() || !entries.is_array()) return nlohmann::json::array();
  return entries;
}

nlohmann::json read_history_at(const std::string& path) {
  auto contents = platform::read_whole_file(path);
  return contents ? parse_history(*contents) : nlohmann::json::array();
}

}  // namespace

std::string history_path() {
  std::string base = platform::roaming_app_data_folder()
                         .or_else(platform::profile_folder)
                         .value_or(platform::temporary_folder());
  std::string product_folder = platform::join_path(base, "Quorvane");
  (void)platform::create_folders(product_folder);  // the write that follows reports nothing
  return platform::join_path(product_folder, "history.json");
}

nlohmann::json read_history() { return read_history_at(history_path()); }

Result<void> append_history_entry(std::string_view event_type, std::string_view target,
                                  std::uint32_t risk_score, bool safe) {
  std::string path = history_path();
  auto contents = platform::read_whole_file(path);
  // A history that is there but cannot be read now is kept, not replaced by a new one.
  if (!contents && platform::file_info(path)) {
    return Failure("Failed to read history: " + contents.error());
  }
  nlohmann::json entries = contents ? parse_history(*contents) : nlohmann::json::array();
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
  if (auto written = platform::write_file_atomically(path, writer.text()); !written) {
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
  nlohmann::json entries = read_history();
  std::size_t passed = count_passing_entries(entries);
  if (passed == entries.size()) return entries;
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(passed), entries.end());
  entries.push_back(integrity_warning_entry(passed));
  return entries;
}

}  // namespace history
