/*
 * Lists the fallback folders in a fixed order of preference and returns the first one that exists.
 * The list is rebuilt on every call, so a folder created since the last call is found.
 */
#include "scanner/default_folders.h"

#include "platform/files.h"
#include "platform/known_folders.h"

namespace scanner {

std::vector<std::string> DefaultFolderCandidates() {
  std::vector<std::string> candidates;
  if (auto downloads = platform::downloads_folder()) candidates.push_back(*downloads);
  if (auto profile = platform::profile_folder()) {
    // This entry may name the same folder as the first one. That is harmless, as the first
    // existing candidate wins either way.
    candidates.push_back(platform::join_path(*profile, "Downloads"));
  }
  if (auto documents = platform::documents_folder()) candidates.push_back(*documents);
  if (auto desktop = platform::desktop_folder()) candidates.push_back(*desktop);
  return candidates;
}

std::optional<std::string> first_existing_default_folder() {
  for (auto& candidate : DefaultFolderCandidates()) {
    if (platform::is_existing_folder(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace scanner
