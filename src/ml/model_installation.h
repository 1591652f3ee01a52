// Installing the inference library and the classifier into the ml folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ml/model_status.h"
#include "platform/http_client.h"
#include "platform/result.h"

namespace ml {

inline constexpr std::string_view RuntimeArchiveUrlPath =
    "/microsoft/onnxruntime/releases/download/v1.21.0/onnxruntime-linux-x64-1.21.0.tgz";
inline constexpr std::string_view ModelUrlPath =
    "/onnx-community/Deep-Fake-Detector-v2-Model-ONNX/resolve/main/onnx/model.onnx";
inline constexpr std::string_view RuntimeArchiveFileName = "ort_archive.tmp";

inline constexpr std::string_view NoModelDigestText =
    "This build carries no classifier digest, so it cannot verify a downloaded classifier; "
    "the installation is refused.";
inline constexpr std::string_view RuntimeArchiveDigestText =
    "Runtime archive SHA-256 verification failed — refusing to install (possible tampering).";

// Where the two downloads come from and what they must be.
struct InstallSources {
  std::string runtime_archive_url;
  std::string expected_runtime_archive_sha256;
  std::string model_url;
  ModelExpectation model;
  platform::HttpClientOptions http;
};

// Where a build was configured to fetch the two downloads from.
struct DownloadSettings {
  std::string_view runtime_download_host;
  std::string_view expected_runtime_archive_sha256;
  std::string_view model_download_host;
  std::string user_agent;
};

// The sources of a build with these settings that trusts the classifier `model`.
InstallSources build_install_sources(const DownloadSettings& settings, ModelExpectation model);

// What the set-up command installs from: the build's sources, unless a test has pointed this
// process at a server of its own. The product never sets it.
void set_install_sources_for_this_process(std::optional<InstallSources> sources);

// Installs the library when it is missing and the classifier unless a verified one is there;
// returns the fresh status, or the text of the step that failed.
Result<ModelStatus> install_model_and_runtime(const InstallSources& sources);
// From this process's sources when a test has set them, else from the build's.
Result<ModelStatus> install_model_and_runtime_for_this_process(const InstallSources& build_sources);

}  // namespace ml
