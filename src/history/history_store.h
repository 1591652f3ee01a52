// The scan history in history.json: appending one entry, and reading it back with the chain
// checked. The file is read afresh for every call; nothing is kept in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace history {

inline constexpr std::size_t MaxHistoryEntries = 500;

// <roaming app data, else profile, else temporary folder>/Quorvane/history.json; the product
// folder is created first and a failure to create it is ignored.
std::string history_path();

// Appends one signed entry, keeping the newest MaxHistoryEntries. A file that is there but
// cannot be read (not a regular file, too large, a read error) is left as it is and the
// append fails: "Failed to read history: {}". A file that was read but holds no valid history
// is kept beside it under a name with the time before the new history replaces it. Where
// history.json is a link to the user's own copy, that copy is the file replaced and the copy
// of a damaged one is kept beside it. A failed write leaves the file as it was and says why:
// "Failed to write history: {}", also when another program holds the folder's lock.
Result<void> append_history_entry(std::string_view event_type, std::string_view target,
                                  std::uint32_t risk_score, bool safe);

// The entry that stands in for everything from the first entry that failed the check on.
nlohmann::json integrity_warning_entry(std::size_t passed_entries);

// The history as the page may show it: the entries that pass the chain check, followed by
// the integrity-warning entry when one does not; only that entry, with the number 0, for a
// file that holds no valid history; empty without a file or when it cannot be read. The file
// is not changed.
nlohmann::json checked_history();

}  // namespace history
