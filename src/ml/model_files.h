// The per-user `ml` folder and the names of the classifier files kept in it.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace ml {

inline constexpr std::string_view ModelFileName = "deepfake_vit.onnx";
// The inference library as this platform names a shared library.
inline constexpr std::string_view RuntimeFileName = "libonnxruntime.so";

// The roaming application-data folder joined with "Quorvane" and "ml"; created, with every
// missing parent, on each call.
Result<std::string> ml_dir();

// ml_dir() joined with the file name; each asks ml_dir afresh.
Result<std::string> model_path();
Result<std::string> runtime_path();

}  // namespace ml
