// The folders a folder scan or a watch falls back to when the user names none.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace scanner {

// In order: the Downloads folder, the profile folder's "Downloads", the Documents folder, the
// Desktop folder; a folder whose lookup fails is absent.
std::vector<std::string> DefaultFolderCandidates();

// The first candidate that is an existing folder (links followed).
std::optional<std::string> first_existing_default_folder();

}  // namespace scanner
