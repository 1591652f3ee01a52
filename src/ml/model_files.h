// The per-user `ml` folder and the classifier files kept in it, under the data files' rules:
// the folder is walked on open folders and must be the user's or root's and closed to other
// accounts, and a file in it counts only as a regular file of the user's, opened without
// following a link and without blocking.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/data_file.h"
#include "platform/path_walk.h"
#include "platform/read_only_file.h"
#include "platform/result.h"

namespace ml {

inline constexpr std::string_view ModelFileName = "deepfake_vit.onnx";
// The inference library as this platform names a shared library.
inline constexpr std::string_view RuntimeFileName = "libonnxruntime.so";

// The roaming application-data folder joined with "Quorvane" and "ml", held open: made on each
// call where it is missing, each missing folder only inside one the walk holds, and then found
// fit to hold the user's files. Fails with "No config directory available" or "Failed to
// create ML dir: {}".
Result<platform::HeldFolder> ml_dir();

// A file of the ml folder that counts as present: a regular file of the user's, at the name
// itself or at the end of links of the user's own or root's, in a folder fit for it.
struct MlFile {
  platform::DataFileEntry entry;
  std::string path;  // the ml folder's path joined with the name, as the texts name the file
};

// The file `name` of the ml folder. Nothing where no such file is there, also where a link of
// another account, a file of another account or anything but a regular file stands at the name.
std::optional<MlFile> find_ml_file(const platform::HeldFolder& ml_folder, std::string_view name);

// A file of the ml folder held open for reading, with the path the texts name it by.
struct OpenMlFile {
  platform::ReadOnlyFile file;
  std::string path;
};

// The file found, opened without following a link and without blocking; "Open failed: {}".
Result<OpenMlFile> open_ml_file(const MlFile& found);

}  // namespace ml
