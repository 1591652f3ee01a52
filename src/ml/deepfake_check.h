// The photo check: a screening of the file's head for generator, camera and provenance
// markers, then, with an installed and verified classifier, the classifier's verdict.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/json_writer.h"
#include "ml/model_status.h"

namespace ml {

struct DeepfakeResult {
  bool real = false;
  float confidence = 0.0f;  // per cent; written null when not finite
  std::string verdict;
  std::vector<std::string> signals;
  std::string note;
  std::optional<std::string> error;
  bool ml_used = false;
  std::optional<float> fake_probability;  // written null when absent or not finite
};

void write_json(JsonWriter& writer, const DeepfakeResult& result);

inline constexpr std::string_view MetadataOnlyNote =
    "This screen reads file metadata only. The pixel-level AI model is NOT installed, so a "
    "clean result is NOT proof an image is real. Enable the AI model for a real deepfake check.";
inline constexpr std::string_view ClassifierNote =
    "Verdict uses the on-device ViT deepfake model (pixel-level) combined with metadata. No "
    "image leaves your device. Accuracy ~92%; can miss novel or heavily-compressed fakes.";

// The error form: "Could not analyze" with the message as `error`.
DeepfakeResult deepfake_error_result(std::string message);

// The whole check; never fails. The classifier is used only when it verifies against the
// expectation.
DeepfakeResult analyze_deepfake(std::string_view path, const ModelExpectation& expected);

// The screened result with the classifier's probability p in place of the metadata verdict;
// the screening's signals stay and the classifier's signal follows them.
DeepfakeResult with_classifier_verdict(DeepfakeResult screened, float p);

}  // namespace ml
