// Whether the classifier is installed and verified, and the full state of the installation.
// Nothing is cached: every question reads the disk again, so a file changed outside the
// program is noticed at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/json_writer.h"
#include "ml/model_files.h"

namespace ml {

inline constexpr std::string_view NotInstalledText =
    "AI model not installed — deepfake check is using metadata screening only.";
inline constexpr std::string_view MismatchText =
    "Model file is corrupted or tampered (SHA-256 mismatch). Re-download it.";
inline constexpr std::string_view LibraryMissingText =
    "Model present but ONNX Runtime library missing.";
inline constexpr std::string_view VerifiedText = "AI deepfake model is installed and verified.";

// The classifier file the program trusts: its digest (64 lowercase hexadecimal characters)
// and size. An empty digest matches no file.
struct ModelExpectation {
  std::string sha256;
  std::uint64_t size;
};

// True when the digest text is exactly the expected one (64 characters, same case).
bool digest_matches(std::string_view digest, const ModelExpectation& expected);

// The classifier file found, opened, when the digest of that open file is the expected one.
std::optional<OpenMlFile> open_if_valid(const MlFile& model, const ModelExpectation& expected);

struct ModelStatus {
  bool model_present = false;
  bool model_valid = false;
  bool runtime_present = false;
  bool ready = false;
  std::uint64_t model_bytes = 0;
  std::string message;
};

void write_model_bytes(JsonWriter& writer, std::uint64_t model_bytes);
void write_json(JsonWriter& writer, const ModelStatus& status);

// The two files of an installed classifier whose digest is as expected, held open as the
// verification found them: the classifier file that was hashed, and the library that was
// found present (or why it could not be opened). What the photo check loads is these files.
struct VerifiedClassifier {
  OpenMlFile model;
  Result<OpenMlFile> runtime;
};

// Nothing unless both files are present and the classifier's digest is as expected.
std::optional<VerifiedClassifier> verified_classifier(const ModelExpectation& expected);

// Both files present and the classifier's digest as expected. Never fails.
bool model_installed_and_verified(const ModelExpectation& expected);

// Never fails: a missing folder or file counts as not present.
ModelStatus model_status(const ModelExpectation& expected);

}  // namespace ml
