/*
 * Dispatches a command name to its function through a table grouped by name length. A compile-time
 * index maps each length to its first row and its row count, so a lookup compares only names of
 * equal length. The static_assert enforces the grouping the index relies on. A new command must
 * sit next to the others of its length, and LongestName must cover it.
 */
#include "lib/handle_invoke.h"

#include <array>
#include <string_view>

#include "lib/commands.h"

namespace {

struct CommandEntry {
  std::string_view name;
  void (*run)(InvokeRequest&);
};

// The commands grouped by name length and, within a length, in the order they are compared.
constexpr std::array CommandTable{
    CommandEntry{"scan_file", commands::scan_file},
    CommandEntry{"check_url", commands::check_url},
    CommandEntry{"get_stats", commands::get_stats},
    CommandEntry{"scan_folder", commands::scan_folder},
    CommandEntry{"check_message", commands::check_message},
    CommandEntry{"check_password", commands::check_password},
    CommandEntry{"log_scan_event", commands::log_scan_event},
    CommandEntry{"analyze_deepfake", commands::analyze_deepfake},
    CommandEntry{"get_scan_history", commands::get_scan_history},
    CommandEntry{"generate_password", commands::generate_password},
    CommandEntry{"check_consistency", commands::check_consistency},
    CommandEntry{"stop_folder_watch", commands::stop_folder_watch},
    CommandEntry{"start_folder_watch", commands::start_folder_watch},
    CommandEntry{"folder_watch_status", commands::folder_watch_status},
    CommandEntry{"quick_scan_downloads", commands::quick_scan_downloads},
    CommandEntry{"deepfake_model_setup", commands::deepfake_model_setup},
    CommandEntry{"deepfake_model_status", commands::deepfake_model_status},
    CommandEntry{"get_auto_start_live_guard", commands::get_auto_start_live_guard},
    CommandEntry{"set_auto_start_live_guard", commands::set_auto_start_live_guard},
};

// True when no name length appears in two separate runs of the table.
constexpr bool grouped_by_name_length(const auto& table) {
  // For each row whose length differs from the row before it, any earlier row of that length means
  // the length already formed a separate run. Rows 0 to i-2 are checked, since row i-1 is known to
  // differ.
  for (std::size_t i = 1; i < table.size(); ++i) {
    const std::size_t length = table[i].name.size();
    if (length == table[i - 1].name.size()) continue;
    for (std::size_t j = 0; j + 1 < i; ++j) {
      if (table[j].name.size() == length) return false;
    }
  }
  return true;
}
static_assert(grouped_by_name_length(CommandTable),
              "the index by name length needs each length's commands side by side");

// The name's length picks the candidates, so most names that are no command are turned away
// without a single byte compared.
constexpr std::size_t LongestName = 25;
// Each slot holds the first row and the row count for one name length. Length 9 gives (0, 3) for
// scan_file, check_url and get_stats, and length 25 gives (17, 2). A length no command has keeps
// (0, 0), so the lookup loop runs zero times.
constexpr auto RowsByLength = [] {
  std::array<std::pair<std::size_t, std::size_t>, LongestName + 1> rows{};
  for (std::size_t i = 0; i < CommandTable.size(); ++i) {
    auto& [first, count] = rows[CommandTable[i].name.size()];
    if (count == 0) first = i;
    ++count;
  }
  return rows;
}();

}  // namespace

bool handle_invoke(InvokeRequest request) {
  const std::string_view name = request.command;
  // Guards the index: a longer name would read past the 26 slots, and no command is longer.
  if (name.size() > LongestName) return false;
  auto [first, count] = RowsByLength[name.size()];
  for (std::size_t i = first; i < first + count; ++i) {
    if (CommandTable[i].name == name) {
      // The command takes the request by reference and answers it itself.
      CommandTable[i].run(request);
      return true;
    }
  }
  return false;
}
