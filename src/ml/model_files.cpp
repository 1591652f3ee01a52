/*
 * Locates, holds and opens the classifier's files in the per-user ml folder. ml_dir holds the
 * folder, find_ml_file looks a name up in it, and open_ml_file opens what was found, each keeping
 * the joined path that messages name the file by.
 */
#include "ml/model_files.h"

#include "platform/known_folders.h"

namespace ml {

Result<platform::HeldFolder> ml_dir() {
  auto app_data = platform::roaming_app_data_folder();
  if (!app_data) return Failure("No config directory available");
  std::string folder = platform::join_path(platform::join_path(*app_data, "Quorvane"), "ml");
  auto held = platform::hold_data_folder(folder);
  if (!held) return Failure("Failed to create ML dir: " + held.error());
  // Named in texts as the user gave it, not by where its links led.
  held->path = std::move(folder);
  return held;
}

std::optional<MlFile> find_ml_file(const platform::HeldFolder& ml_folder, std::string_view name) {
  auto entry = platform::find_data_file(ml_folder, name);
  // Every case in which find_data_file gives no entry comes out as plain absence.
  if (!entry) return std::nullopt;
  return MlFile{std::move(*entry), platform::join_path(ml_folder.path, name)};
}

Result<OpenMlFile> open_ml_file(const MlFile& found) {
  auto file = platform::open_data_file(found.entry);
  if (!file) return Failure("Open failed: " + file.error());
  return OpenMlFile{std::move(*file), found.path};
}

}  // namespace ml
