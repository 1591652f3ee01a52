#include "ml/model_installation.h"

#include <mutex>

#include "ml/download.h"
#include "ml/file_digest.h"
#include "ml/model_files.h"
#include "ml/runtime_extraction.h"
#include "platform/files.h"
#include "platform/known_folders.h"
#include "platform/output_file.h"

namespace ml {
namespace {

bool is_regular_file(std::string_view path) {
  auto info = platform::file_info(path);
  return info && info->kind == platform::FileKind::Regular;
}

std::string https_url(std::string_view host, std::string_view path) {
  return "https://" + std::string(host) + std::string(path);
}

Result<void> install_runtime(const InstallSources& sources, std::string_view archive_path,
                             std::string_view runtime_path) {
  if (auto downloaded = download_to_file(sources.runtime_archive_url, archive_path, sources.http);
      !downloaded) {
    return downloaded;
  }
  auto digest = sha256_file_hex(archive_path);
  if (!digest) return Failure(digest.error());
  if (*digest != sources.expected_runtime_archive_sha256) {
    (void)platform::delete_file(archive_path);
    return Failure(std::string(RuntimeArchiveDigestText));
  }
  return extract_runtime_library(archive_path, runtime_path);
}

Result<void> install_model(const InstallSources& sources, std::string_view model_path) {
  (void)platform::delete_file(model_path);
  if (auto downloaded = download_to_file(sources.model_url, model_path, sources.http);
      !downloaded) {
    return downloaded;
  }
  auto info = platform::file_info(model_path);
  std::uint64_t size = info ? info->size : 0;
  if (size != sources.model.size) {
    (void)platform::delete_file(model_path);
    return Failure("Downloaded model size mismatch (" + std::to_string(size) +
                   " != " + std::to_string(sources.model.size) + " bytes); aborting.");
  }
  auto digest = sha256_file_hex(model_path);
  if (!digest) return Failure(digest.error());
  if (!digest_matches(*digest, sources.model)) {
    (void)platform::delete_file(model_path);
    return Failure("Model SHA-256 verification failed — refusing to install (possible tampering).");
  }
  return {};
}

}  // namespace

InstallSources build_install_sources(const DownloadSettings& settings, ModelExpectation model) {
  return {https_url(settings.runtime_download_host, RuntimeArchiveUrlPath),
          std::string(settings.expected_runtime_archive_sha256),
          https_url(settings.model_download_host, ModelUrlPath),
          std::move(model),
          {settings.user_agent, {}}};
}

Result<ModelStatus> install_model_and_runtime(const InstallSources& sources) {
  // Without a digest no downloaded classifier could ever be accepted.
  if (sources.model.sha256.empty()) return Failure(std::string(NoModelDigestText));
  auto folder = ml_dir();
  if (!folder) return Failure(folder.error());
  auto model = model_path();
  if (!model) return Failure(model.error());
  auto runtime = runtime_path();
  if (!runtime) return Failure(runtime.error());

  if (!is_regular_file(*runtime)) {
    std::string archive_path = platform::join_path(*folder, RuntimeArchiveFileName);
    if (auto installed = install_runtime(sources, archive_path, *runtime); !installed) {
      return Failure(installed.error());
    }
  }
  bool model_verified = false;
  if (is_regular_file(*model)) {
    auto digest = sha256_file_hex(*model);
    model_verified = digest && digest_matches(*digest, sources.model);
  }
  if (!model_verified) {
    if (auto installed = install_model(sources, *model); !installed) {
      return Failure(installed.error());
    }
  }
  return model_status(sources.model);
}

namespace {

std::mutex process_sources_lock;
std::optional<InstallSources> process_sources;

}  // namespace

void set_install_sources_for_this_process(std::optional<InstallSources> sources) {
  std::lock_guard guard(process_sources_lock);
  process_sources = std::move(sources);
}

Result<ModelStatus> install_model_and_runtime_for_this_process(
    const InstallSources& build_sources) {
  InstallSources sources = [&] {
    std::lock_guard guard(process_sources_lock);
    return process_sources.value_or(build_sources);
  }();
  return install_model_and_runtime(sources);
}

}  // namespace ml
