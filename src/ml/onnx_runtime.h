// The inference runtime: ONNX Runtime's C interface, loaded at run time from the library file
// held open, with its one environment. Once opened it is kept for the life of the process.
#pragma once

#include <string>
#include <string_view>

#include <onnxruntime_c_api.h>

#include "ml/model_files.h"
#include "platform/result.h"

namespace ml {

// The interface version asked of the library; later libraries still hand out this table.
inline constexpr std::uint32_t RequestedOrtApiVersion = 17;
inline constexpr int OldestOrtMinorVersion = 17;

struct OnnxRuntime {
  void* library = nullptr;
  const OrtApi* api = nullptr;
  OrtEnv* env = nullptr;
};

// Loads the open library file itself (RTLD_NOW | RTLD_LOCAL, through path_to_open_file),
// checks its version text, takes the API table and creates the environment "default" with
// telemetry events enabled. Fails with "Failed to load ONNX Runtime: {}" or "Failed to create
// ORT environment: {}"; a library that fails is unloaded again.
Result<OnnxRuntime> open_onnx_runtime(const OpenMlFile& library);

// A loader's text, which names the file by the /proc name it was given, with the file's own
// path in its place, as the user knows the file by that.
std::string naming_the_file(std::string text, std::string_view loader_path, std::string_view path);

// Accepts a version text whose minor number (after the first '.', up to the next '.' or the
// end) is at least 17; gives the reason otherwise. Only the minor number counts.
Result<void> check_runtime_version(std::string_view version);

// The environment's logging level: error unless ORT_LOG names another level exactly.
OrtLoggingLevel ort_logging_level(const char* ort_log);

// The text of an error status, which is released; a null status is success.
Result<void> ort_status(const OrtApi& api, OrtStatus* status);

}  // namespace ml
