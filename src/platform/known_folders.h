// The user's known folders, as the XDG base-directory and user-dirs conventions name them.
// A lookup that cannot give an absolute folder yields nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace platform {

std::optional<std::string> profile_folder();           // $HOME, else the account's home
std::optional<std::string> downloads_folder();         // XDG_DOWNLOAD_DIR of user-dirs.dirs
std::optional<std::string> documents_folder();         // XDG_DOCUMENTS_DIR
std::optional<std::string> desktop_folder();           // XDG_DESKTOP_DIR
std::optional<std::string> roaming_app_data_folder();  // $XDG_DATA_HOME, else ~/.local/share
std::optional<std::string> config_folder();            // $XDG_CONFIG_HOME, else ~/.config
std::string temporary_folder();                        // $TMPDIR, else /tmp

// The per-user application config folder: the config folder joined with the application's
// identifier.
Result<std::string> app_config_folder(std::string_view identifier);

// Joins two path pieces with exactly one '/' between them.
std::string join_path(std::string_view folder, std::string_view name);

}  // namespace platform
