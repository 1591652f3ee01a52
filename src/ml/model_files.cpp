#include "ml/model_files.h"

#include "platform/files.h"
#include "platform/known_folders.h"

namespace ml {
namespace {

Result<std::string> in_ml_dir(std::string_view name) {
  auto folder = ml_dir();
  if (!folder) return folder;
  return platform::join_path(*folder, name);
}

}  // namespace

Result<std::string> ml_dir() {
  auto app_data = platform::roaming_app_data_folder();
  if (!app_data) return Failure("No config directory available");
  std::string folder = platform::join_path(platform::join_path(*app_data, "Quorvane"), "ml");
  if (auto created = platform::create_folders(folder); !created) {
    return Failure("Failed to create ML dir: " + created.error());
  }
  return folder;
}

Result<std::string> model_path() { return in_ml_dir(ModelFileName); }
Result<std::string> runtime_path() { return in_ml_dir(RuntimeFileName); }

}  // namespace ml
