// Reading and writing history.json the way the tests of the history need it.
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "history/history_store.h"
#include "ipc/json_writer.h"
#include "support/scratch_home.h"

inline const char* const HistoryFile = "data/Quorvane/history.json";

inline void append_numbered_entries(int first, int count) {
  for (int i = first; i < first + count; ++i) {
    history::append_history_entry("file", "target " + std::to_string(i),
                                  static_cast<std::uint32_t>(i), i % 2 == 0);
  }
}

inline nlohmann::json history_file(const ScratchHome& home) {
  return nlohmann::json::parse(home.read(HistoryFile));
}

inline void write_history_file(const ScratchHome& home, const nlohmann::json& entries) {
  JsonWriter writer(JsonWriter::Style::Pretty);
  writer.value(entries);
  home.write(HistoryFile, writer.text());
}

// The warning entry as the page receives it, spelled out.
inline nlohmann::json expected_warning(int position) {
  return {{"risk_score", 100},
          {"safe", false},
          {"sig", ""},
          {"target", "History was modified outside Quorvane at entry #" + std::to_string(position) +
                         ". Older entries after that point have been hidden."},
          {"timestamp", 0},
          {"type", "integrity-warning"}};
}

// The first `count` entries, followed by the warning at position `count`.
inline nlohmann::json passed_then_warning(const nlohmann::json& entries, int count) {
  nlohmann::json reply(entries.begin(), entries.begin() + count);
  reply.push_back(expected_warning(count));
  return reply;
}

// A history the program wrote, damaged the ways files get damaged.
struct DamagedHistory {
  const char* name;
  std::string text;
};

inline std::vector<DamagedHistory> damaged_histories(const std::string& written) {
  std::string bad_byte = written;
  bad_byte[bad_byte.find("target ") + 1] = '\xff';
  return {
      {"cut short", written.substr(0, written.size() / 2)},
      {"a byte that is not UTF-8", bad_byte},
      {"a byte-order mark", "\xEF\xBB\xBF" + written},
      {"a NUL byte and more after it", written + std::string(1, '\0') + "more text"},
  };
}

// The copies of damaged histories kept beside history.json, by file name.
inline std::map<std::string, std::string> damaged_copies(const ScratchHome& home) {
  std::map<std::string, std::string> copies;
  for (const auto& entry : std::filesystem::directory_iterator(home.path("data/Quorvane"))) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("history.json.damaged-"))
      copies[name] = home.read("data/Quorvane/" + name);
  }
  return copies;
}

// "history.json.damaged-20261215T210004Z", with "-2", "-3", ... for further copies of a second.
inline bool is_damaged_copy_name(const std::string& name) {
  static const std::regex form(R"(history\.json\.damaged-\d{8}T\d{6}Z(-[0-9]+)?)");
  return std::regex_match(name, form);
}
