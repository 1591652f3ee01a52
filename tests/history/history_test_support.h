// Reading and writing history.json the way the tests of the history need it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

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
