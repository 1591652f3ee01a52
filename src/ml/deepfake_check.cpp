/*
 * Judges whether an image file looks AI-generated. The path is resolved through the scan policy
 * and must be a regular png, jpg or webp file. Its head is read and screened: the format signature
 * and metadata markers adjust a score that picks a verdict band. With a verified classifier, the
 * opened file is decoded into a tensor, and the fake probability replaces the verdict; a failure
 * there keeps the screening result plus one signal. Errors before screening yield a result with
 * its error field set.
 */
#include "ml/deepfake_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "file_access/file_head.h"
#include "file_access/path_policy.h"
#include "file_access/printable_text.h"
#include "ml/deepfake_session.h"
#include "ml/image_tensor.h"
#include "platform/files.h"
#include "platform/path_names.h"

namespace ml {

namespace {

// A row matches when bytes stand at offset and second_bytes at second_offset; an empty
// second_bytes at offset 0 always holds.
struct ImageSignature {
  std::string_view kind;
  std::string_view bytes;
  std::size_t offset;
  std::string_view second_bytes = {};  // WebP also names itself further on
  std::size_t second_offset = 0;
};

// Tested in order; a row is tested only when the head holds every byte it compares.
constexpr std::array<ImageSignature, 6> ImageSignatures{{
    {"jpg", "\xFF\xD8\xFF", 0},
    {"png", "\x89PNG\r\n\x1A\n", 0},
    {"webp", "RIFF", 0, "WEBP", 8},
    {"gif", "GIF87a", 0},
    {"gif", "GIF89a", 0},
    {"bmp", "BM", 0},
}};

// Every name found adds its own signal, so text holding "adobe firefly" also matches "firefly" and
// gets two.
constexpr std::array<std::string_view, 21> AiGeneratorNames{
    "stable diffusion", "stable-diffusion", "midjourney", "dall-e",        "dalle",    "firefly",
    "adobe firefly",    "comfyui",          "comfy ui",   "automatic1111", "sdxl",     "flux.1",
    "leonardo.ai",      "ideogram",         "hailuo",     "kling ai",      "runwayml", "runway ml",
    "pika labs",        "seedream",         "imagen",
};

// Any single match lowers the score by 20, however many names occur.
constexpr std::array<std::string_view, 18> CameraNames{
    "canon",    "nikon",  "dsc-",   "sony",      "digital camera", "digital still camera",
    "iphone",   "huawei", "xiaomi", "oneplus",   "galaxy s",       "galaxy note",
    "galaxy a", "redmi",  "realme", "panasonic", "fujifilm",       "ricoh",
};

// The length test comes first, so substr never starts past the end of the bytes.
bool holds_at(std::string_view bytes, std::size_t offset, std::string_view expected) {
  return bytes.size() >= offset + expected.size() &&
         bytes.substr(offset, expected.size()) == expected;
}

std::optional<std::string_view> image_signature(std::string_view head) {
  for (const ImageSignature& row : ImageSignatures) {
    // For webp, needed is max(0+4, 8+4) = 12, so a head of 10 bytes skips that row.
    std::size_t needed =
        std::max(row.offset + row.bytes.size(), row.second_offset + row.second_bytes.size());
    if (head.size() < needed) continue;
    if (holds_at(head, row.offset, row.bytes) &&
        holds_at(head, row.second_offset, row.second_bytes)) {
      return row.kind;
    }
  }
  return std::nullopt;
}

struct MetadataVerdict {
  int lowest_score;
  std::string_view verdict;
  bool real;
  float confidence;
};

// Chosen by metadata_score, highest band first.
constexpr std::array<MetadataVerdict, 4> MetadataVerdicts{{
    {80, "Likely AI-generated — generator metadata present", false, 80.0f},
    {40, "Possible AI involvement — provenance metadata present", false, 55.0f},
    {0, "No obvious AI markers found (metadata screening only)", true, 55.0f},
    {std::numeric_limits<int>::min(), "Likely a real photo — camera metadata present", true, 65.0f},
}};

// Steps 7 to 11 of the check: signals and the metadata verdict from the head's bytes.
DeepfakeResult screen_head(std::string_view head, const std::string& extension) {
  DeepfakeResult result;
  int metadata_score = 0;
  // An unknown signature scores 8 and a mismatch 10. For example, a PNG named .jpg is reported as
  // "really png".
  if (auto kind = image_signature(head); !kind) {
    result.signals.push_back("No standard image signature found");
    metadata_score = 8;
  } else if (*kind == extension) {
    result.signals.push_back("File format is a valid " + extension);
  } else {
    result.signals.push_back("File is really " + std::string(*kind) + " but named ." + extension +
                             " (format mismatch)");
    metadata_score = 10;
  }

  const std::string text = file_access::printable_text(head);
  auto occurs = [&](std::string_view marker) { return text.find(marker) != std::string::npos; };
  bool generator_found = false;
  for (std::string_view name : AiGeneratorNames) {
    if (!occurs(name)) continue;
    result.signals.push_back("Metadata mentions \"" + std::string(name) +
                             "\" — an AI image generator");
    generator_found = true;
  }
  // A generator mention overrides the signature score with 80 rather than adding to it.
  if (generator_found) metadata_score = 80;
  // Camera names are checked before exif, so a camera match takes 20 off and skips the no-EXIF
  // penalty. A jpg with neither camera nor exif scores 0 + 15 = 15, which falls in the "No obvious
  // AI markers" band.
  if (std::ranges::any_of(CameraNames, occurs)) {
    metadata_score -= 20;
    result.signals.push_back("Contains camera/phone metadata — consistent with a real photo");
  } else if (!occurs("exif")) {
    metadata_score += 15;
    result.signals.push_back(
        "No camera/EXIF metadata — common in AI images or screenshots (not conclusive)");
  }
  if (occurs("c2pa") || occurs("content credentials")) {
    // Provenance raises the score to at least 45, so it lands in the 40 band at minimum.
    metadata_score = std::max(metadata_score, 45);
    result.signals.push_back(
        "Carries C2PA 'content credentials' provenance (may indicate AI or verified origin)");
  }

  // The last row's threshold is the smallest int, so find_if always finds a row. A generator plus
  // a camera gives 80 - 20 = 60, which falls in the 40 band; a camera alone gives -20, which falls
  // in the last band.
  const MetadataVerdict& band = *std::ranges::find_if(
      MetadataVerdicts,
      [&](const MetadataVerdict& row) { return metadata_score >= row.lowest_score; });
  result.verdict = band.verdict;
  result.real = band.real;
  result.confidence = band.confidence;
  result.note = MetadataOnlyNote;
  return result;
}

// A whole percentage as the verdict prints it: "87", or "NaN".
std::string percent_text(float percent) {
  // percent arrives already rounded, so the cast drops nothing but the ".0".
  if (std::isnan(percent)) return "NaN";
  return std::to_string(static_cast<long>(percent));
}

}  // namespace

void write_json(JsonWriter& writer, const DeepfakeResult& result) {
  writer.begin_object();
  writer.key("real").boolean(result.real);
  writer.key("confidence").float32(result.confidence);
  writer.key("verdict").string(result.verdict);
  writer.key("signals").string_array(result.signals);
  writer.key("note").string(result.note);
  writer.key("error").optional_string(result.error);
  writer.key("ml_used").boolean(result.ml_used);
  writer.key("fake_probability").optional_float32(result.fake_probability);
  writer.end_object();
}

// Every field other than verdict and error keeps its default.
DeepfakeResult deepfake_error_result(std::string message) {
  DeepfakeResult result;
  result.verdict = "Could not analyze";
  result.error = std::move(message);
  return result;
}

// For p = 0.873, percent is 87, the image counts as fake with confidence 87. For p = 0.2, the
// verdict is 80% authentic with confidence 80. For p = 0.999, percent is 100, so confidence is
// clamped to 99. p = 0.5 counts as fake.
DeepfakeResult with_classifier_verdict(DeepfakeResult screened, float p) {
  const float percent = std::round(100.0f * p);
  const bool fake = p >= 0.5f;  // false for a p that is not a number
  screened.real = !fake;
  screened.verdict =
      fake
          ? "DEEPFAKE likely — AI model: " + percent_text(percent) + "% probability manipulated"
          : "Likely real — AI model: " + percent_text(100.0f - percent) + "% probability authentic";
  screened.signals.push_back("Pixel-level ViT model classified this image as " +
                             percent_text(percent) + "% deepfake");
  const float surer = std::max(percent, 100.0f - percent);
  // A NaN is kept as it is rather than clamped, so the writer emits confidence as null.
  screened.confidence = std::isnan(surer) ? surer : std::clamp(surer, 50.0f, 99.0f);
  screened.note = ClassifierNote;
  screened.ml_used = true;
  screened.fake_probability = p;
  return screened;
}

DeepfakeResult analyze_deepfake(std::string_view path, const ModelExpectation& expected) {
  // The one file the policy accepted, resolved and looked up once.
  auto file = file_access::resolve_scan_path(path);
  if (!file) return deepfake_error_result(file.error());
  const std::string& canonical = file->canonical();
  auto info = file->info();
  if (!info || info->kind != platform::FileKind::Regular) {
    return deepfake_error_result("Not a regular file");
  }
  std::string extension = platform::lowered_extension(canonical);
  // jpeg is folded into jpg so that it compares equal to the signature kind in screen_head.
  if (extension == "jpeg") extension = "jpg";
  if (extension != "png" && extension != "jpg" && extension != "webp") {
    return deepfake_error_result("Not a supported image format (PNG, JPG or WEBP)");
  }
  auto head = file_access::read_file_head(*file, *info);
  if (!head) return deepfake_error_result("Failed to read file: " + head.error());
  if (head->bytes.empty()) return deepfake_error_result("File is empty");

  DeepfakeResult screened = screen_head(head->bytes, extension);
  auto classifier = verified_classifier(expected);
  // Without a verified classifier, the metadata screening is the whole answer.
  if (!classifier) return screened;
  auto photo = file->open_for_reading();
  // A file that cannot be opened is reported the same way as an image that cannot be decoded.
  auto values =
      photo ? load_image_tensor(std::move(*photo), canonical)
            : Result<std::vector<float>>(Failure("Could not decode image: " + photo.error()));
  auto p = values ? run_deepfake_classifier(*classifier, *values)
                  : Result<float>(Failure(values.error()));
  // The metadata verdict stays, and the failure is only added as a signal.
  if (!p) {
    screened.signals.push_back("AI model present but inference failed: " + p.error());
    return screened;
  }
  return with_classifier_verdict(std::move(screened), *p);
}

}  // namespace ml
