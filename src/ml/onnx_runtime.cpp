#include "ml/onnx_runtime.h"

#include <dlfcn.h>

#include <atomic>
#include <cctype>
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

std::string naming_the_file(std::string text, std::string_view loader_path, std::string_view path) {
  for (std::size_t at = text.find(loader_path); at != std::string::npos;
       at = text.find(loader_path, at)) {
    const std::size_t end = at + loader_path.size();
    // "/proc/self/fd/1" stands inside "/proc/self/fd/12" too.
    if (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
      at = end;
      continue;
    }
    text.replace(at, loader_path.size(), path);
    at += path.size();
  }
  return text;
}

namespace {

// dlopen gives back what it loaded before under the same name, whatever file the name leads to
// by then, and a descriptor's /proc name comes back with every later descriptor of its number.
// So each load asks by a name of its own ("/proc/self/fd/./N", then "/proc/self/fd/././N", ...),
// which the kernel reads as the same entry; a library already loaded from the same file, the
// loader knows by the file itself and gives back, as it should.
std::string name_of_its_own(std::string_view descriptor_path) {
  static std::atomic<std::size_t> loads{0};
  const std::size_t slash = descriptor_path.rfind('/') + 1;
  std::string name(descriptor_path.substr(0, slash));
  for (std::size_t load = ++loads; load > 0; --load) name += "./";
  return name + std::string(descriptor_path.substr(slash));
}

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

Result<OnnxRuntime> open_onnx_runtime(const OpenMlFile& library_file) {
  // Loaded from the open file, not by its name, which may lead elsewhere by now.
  auto descriptor_path = platform::path_to_open_file(library_file.file);
  if (!descriptor_path) return Failure("Failed to load ONNX Runtime: " + descriptor_path.error());
  const std::string loader_path = name_of_its_own(*descriptor_path);
  void* library = dlopen(loader_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    return Failure("Failed to load ONNX Runtime: " +
                   naming_the_file(reason != nullptr ? reason : "unknown loader error", loader_path,
                                   library_file.path));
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
