// The one user preference, kept in prefs.json in the application config folder.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace history {

struct UserPrefs {
  bool auto_start_live_guard = false;
};

// The config folder joined with "prefs.json"; "." stands in for a folder that could not be
// resolved.
std::string prefs_path(const Result<std::string>& config_folder);

// The UserPrefs held by a JSON text: one object with exactly one boolean
// `auto_start_live_guard` (other keys ignored), surrounded by nothing but white space.
Result<UserPrefs> user_prefs_visitor(std::string_view json_text);

// The stored flag; false whenever the file cannot give one.
bool load_prefs(const Result<std::string>& config_folder);

// The file's whole text: the record as a pretty JSON object.
std::string prefs_file_text(const UserPrefs& prefs);

// Stores the flag, through a link to the user's own copy where prefs.json is one; the reply
// text, or "Failed to create config dir: {}" / "Failed to write prefs: {}".
Result<std::string> set_auto_start_live_guard(const Result<std::string>& config_folder,
                                              bool enabled);

}  // namespace history
