#include "ml/onnx_runtime.h"

#include <dlfcn.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/environment.h"
#include "platform/unicode.h"

namespace ml {

Result<void> check_runtime_version(std::string_view version) {
  if (platform::valid_utf8(version) != version) {
    return Failure(std::string("the version text is not valid UTF-8"));
  }
  std::size_t first_dot = version.find('.');
  std::string_view minor_text;
  if (first_dot != std::string_view::npos) {
    minor_text = version.substr(first_dot + 1);
    minor_text = minor_text.substr(0, minor_text.find('.'));
  }
  unsigned long minor = 0;
  auto [end, error] =
      std::from_chars(minor_text.data(), minor_text.data() + minor_text.size(), minor);
  if (minor_text.empty() || error != std::errc() || end != minor_text.data() + minor_text.size()) {
    return Failure("malformed version text \"" + std::string(version) + "\"");
  }
  if (minor < OldestOrtMinorVersion) {
    return Failure("version " + std::string(version) + " is not supported (1." +
                   std::to_string(OldestOrtMinorVersion) + " or later is needed)");
  }
  return {};
}

OrtLoggingLevel ort_logging_level(const std::optional<std::string>& ort_log) {
  if (!ort_log) return ORT_LOGGING_LEVEL_ERROR;
  std::string_view level = *ort_log;
  if (level == "verbose") return ORT_LOGGING_LEVEL_VERBOSE;
  if (level == "info") return ORT_LOGGING_LEVEL_INFO;
  if (level == "warning") return ORT_LOGGING_LEVEL_WARNING;
  if (level == "fatal") return ORT_LOGGING_LEVEL_FATAL;
  return ORT_LOGGING_LEVEL_ERROR;
}

Result<void> ort_status(const OrtApi& api, OrtStatus* status) {
  if (status == nullptr) return {};
  std::string message = api.GetErrorMessage(status);
  api.ReleaseStatus(status);
  return Failure(message);
}

namespace {

// Steps that may fail after dlopen; the caller unloads the library when they do.
Result<const OrtApi*> runtime_api(void* library) {
  using GetApiBase = const OrtApiBase* (*)();
  auto get_api_base = reinterpret_cast<GetApiBase>(dlsym(library, "OrtGetApiBase"));
  if (get_api_base == nullptr) return Failure(std::string("the library has no OrtGetApiBase"));
  const OrtApiBase* base = get_api_base();
  const char* version = base == nullptr ? nullptr : base->GetVersionString();
  if (version == nullptr) return Failure(std::string("the library gives no version text"));
  if (auto accepted = check_runtime_version(version); !accepted) {
    return Failure(accepted.error());
  }
  const OrtApi* api = base->GetApi(RequestedOrtApiVersion);
  if (api == nullptr) {
    return Failure("version " + std::string(version) + " offers no API version " +
                   std::to_string(RequestedOrtApiVersion));
  }
  return api;
}

}  // namespace

Result<OnnxRuntime> open_onnx_runtime(const std::string& library_path) {
  void* library = dlopen(library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    return Failure("Failed to load ONNX Runtime: " +
                   std::string(reason != nullptr ? reason : "unknown loader error"));
  }
  auto api = runtime_api(library);
  if (!api) {
    dlclose(library);
    return Failure("Failed to load ONNX Runtime: " + api.error());
  }
  OnnxRuntime runtime{library, *api, nullptr};
  const OrtApi& ort = **api;
  auto created =
      ort_status(ort, ort.CreateEnv(ort_logging_level(platform::environment_variable("ORT_LOG")),
                                    "default", &runtime.env));
  if (created) {
    created = ort_status(ort, ort.EnableTelemetryEvents(runtime.env));
    if (!created) ort.ReleaseEnv(runtime.env);
  }
  if (!created) return Failure("Failed to create ORT environment: " + created.error());
  return runtime;
}

}  // namespace ml
