/*
 * Downloads, checks and places the inference library and the classifier in the ml folder.
 * install_model_and_runtime holds that folder open for every step. It runs install_runtime only
 * when the library file is missing, and install_model only when the classifier is missing or fails
 * its digest. It then reads the status back from disk. Each download is opened again from the
 * folder and hashed, and a file with the wrong size or digest is deleted before the failure
 * returns. Sources set for the process, guarded by a mutex, take the place of the build's sources.
 */
#include "ml/model_installation.h"

#include <mutex>

#include "ml/download.h"
#include "ml/file_digest.h"
#include "ml/model_files.h"
#include "ml/runtime_extraction.h"
#include "platform/output_file.h"
#include "platform/read_only_file.h"

namespace ml {
namespace {

std::string https_url(std::string_view host, std::string_view path) {
  return "https://" + std::string(host) + std::string(path);
}

// The file `name` that the installation has just moved into the ml folder, opened there.
Result<platform::ReadOnlyFile> open_downloaded(const platform::HeldFolder& folder,
                                               std::string_view name) {
  auto file = platform::ReadOnlyFile::open_entry(folder.fd.get(), name);
  if (!file) return Failure("Open failed: " + file.error());
  return file;
}

Result<void> install_runtime(const InstallSources& sources, const platform::HeldFolder& folder) {
  if (auto downloaded = download_to_file(sources.runtime_archive_url, folder,
                                         RuntimeArchiveFileName, sources.http);
      !downloaded) {
    return downloaded;
  }
  // Hashed and then unpacked from the one open file.
  auto archive = open_downloaded(folder, RuntimeArchiveFileName);
  if (!archive) return Failure(archive.error());
  auto digest = sha256_file_hex(*archive);
  if (!digest) return Failure(digest.error());
  // Only an exact text match passes; a mismatched archive is deleted from the folder, and the
  // result of that deletion is ignored.
  if (*digest != sources.expected_runtime_archive_sha256) {
    (void)platform::delete_in(folder.fd.get(), RuntimeArchiveFileName);
    return Failure(std::string(RuntimeArchiveDigestText));
  }
  // The open archive handle that was hashed is the same one extracted, so the bytes checked are
  // the bytes unpacked.
  return extract_runtime_library(folder, *archive, RuntimeArchiveFileName, RuntimeFileName);
}

Result<void> install_model(const InstallSources& sources, const platform::HeldFolder& folder) {
  const int fd = folder.fd.get();
  (void)platform::delete_in(fd, ModelFileName);
  if (auto downloaded = download_to_file(sources.model_url, folder, ModelFileName, sources.http);
      !downloaded) {
    return downloaded;
  }
  auto model = open_downloaded(folder, ModelFileName);
  if (!model) return Failure(model.error());
  auto info = model->info();
  // A failed stat counts as size 0, which fails the size check below unless the expected size is
  // itself 0.
  std::uint64_t size = info ? info->size : 0;
  // Size is compared before hashing, so a download of the wrong size is rejected without being
  // read through.
  if (size != sources.model.size) {
    (void)platform::delete_in(fd, ModelFileName);
    return Failure("Downloaded model size mismatch (" + std::to_string(size) +
                   " != " + std::to_string(sources.model.size) + " bytes); aborting.");
  }
  auto digest = sha256_file_hex(*model);
  if (!digest) return Failure(digest.error());
  // digest_matches also demands exactly 64 characters, so an empty expected digest could never
  // pass here.
  if (!digest_matches(*digest, sources.model)) {
    (void)platform::delete_in(fd, ModelFileName);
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
  // Every file is written, renamed and deleted in this one folder, held open.
  auto folder = ml_dir();
  if (!folder) return Failure(folder.error());
  // The library is only checked for presence, never for content; an existing one is kept as it is.
  if (!find_ml_file(*folder, RuntimeFileName)) {
    if (auto installed = install_runtime(sources, *folder); !installed) {
      return Failure(installed.error());
    }
  }
  auto model = find_ml_file(*folder, ModelFileName);
  // A classifier that is present but fails its digest is downloaded again; install_model deletes
  // the old file first.
  if (!model || !open_if_valid(*model, sources.model)) {
    if (auto installed = install_model(sources, *folder); !installed) {
      return Failure(installed.error());
    }
  }
  // On success the status is read again from the folder, not built from the steps above.
  return model_status(sources.model);
}

namespace {

// Guards process_sources; both the setter and the reader take it.
std::mutex process_sources_lock;
std::optional<InstallSources> process_sources;

}  // namespace

void set_install_sources_for_this_process(std::optional<InstallSources> sources) {
  std::lock_guard guard(process_sources_lock);
  process_sources = std::move(sources);
}

Result<ModelStatus> install_model_and_runtime_for_this_process(
    const InstallSources& build_sources) {
  // The sources are copied under the lock, so the install runs without holding it, and a later set
  // does not change an install already under way.
  InstallSources sources = [&] {
    std::lock_guard guard(process_sources_lock);
    return process_sources.value_or(build_sources);
  }();
  return install_model_and_runtime(sources);
}

}  // namespace ml
