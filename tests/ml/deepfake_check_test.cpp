/*
 * Tests analyze_deepfake's metadata screen, its refusals, the error record, and how a classifier
 * probability replaces the metadata verdict. The screen reads only the file head, matches format
 * signatures against the extension and searches the bytes for camera, generator and provenance
 * words. The classifier step runs only when the installed model matches a ModelExpectation. Tests
 * that load the classifier each run in a fresh process, after installing a fixture model and the
 * runtime library into a scratch home.
 */
#include "ml/deepfake_check.h"

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "classifier_install.h"
#include "file_access/file_head.h"
#include "file_access/path_policy.h"
#include "support/picture_files.h"

namespace {

using Signals = std::vector<std::string>;

// Leading signature bytes for JPEG and PNG files; the strings after them are the screen's exact
// signal and verdict texts.
const std::string Jpeg = "\xFF\xD8\xFF\xE0";
const std::string Png = "\x89PNG\r\n\x1A\n";
const std::string NoCamera =
    "No camera/EXIF metadata — common in AI images or screenshots (not conclusive)";
const std::string Camera = "Contains camera/phone metadata — consistent with a real photo";
const std::string Provenance =
    "Carries C2PA 'content credentials' provenance (may indicate AI or verified origin)";
const std::string NoMarkers = "No obvious AI markers found (metadata screening only)";
const std::string LikelyAi = "Likely AI-generated — generator metadata present";
const std::string PossibleAi = "Possible AI involvement — provenance metadata present";
const std::string LikelyReal = "Likely a real photo — camera metadata present";

// Builds the signal for a generator name in the lowercase form the screen reports, e.g. "stable
// diffusion" for input "Stable Diffusion".
std::string generator(std::string_view name) {
  return "Metadata mentions \"" + std::string(name) + "\" — an AI image generator";
}

// An expectation no installed file can meet: the classifier is never used.
const ml::ModelExpectation NotInstalled{"", 0};

TEST(DeepfakeCheck, ScreensTheHeadForSignaturesAndMarkers) {
  struct Case {
    std::string name;
    std::string bytes;
    Signals signals;
    std::string verdict;
    bool real;
    float confidence;
  };
  // midjourney in two-byte characters: the search works on raw bytes, so the interleaved NULs hide
  // the word and this case expects no marker.
  const std::string utf16_generator = std::string("m\0i\0d\0j\0o\0u\0r\0n\0e\0y\0", 20);
  // Rules these cases fix: extensions match in any case and .jpeg counts as jpg; RIFF needs WEBP
  // in bytes 8 to 11 to count as webp; words match as case-insensitive substrings, so "canonical"
  // counts as camera and "imagenes" as imagen. "exif" alone drops the no-camera signal without
  // adding the camera one. A generator alone gives 80 and real false, camera alone 65, a generator
  // with camera or any provenance 55 with real false, and nothing 55 with real true.
  const Case cases[] = {
      {"photo.JPEG",
       Jpeg + "Canon EOS",
       {"File format is a valid jpg", Camera},
       LikelyReal,
       true,
       65},
      {"photo.jpeg",
       Png,
       {"File is really png but named .jpg (format mismatch)", NoCamera},
       NoMarkers,
       true,
       55},
      {"x.png",
       "BM",
       {"File is really bmp but named .png (format mismatch)", NoCamera},
       NoMarkers,
       true,
       55},
      {"one.png", "x", {"No standard image signature found", NoCamera}, NoMarkers, true, 55},
      {"riff.webp", "RIFF", {"No standard image signature found", NoCamera}, NoMarkers, true, 55},
      {"real.webp",
       std::string("RIFF\x10\0\0\0WEBP", 12),
       {"File format is a valid webp", NoCamera},
       NoMarkers,
       true,
       55},
      {"anim.png",
       "GIF89a",
       {"File is really gif but named .png (format mismatch)", NoCamera},
       NoMarkers,
       true,
       55},
      {"old.jpg",
       "GIF87a",
       {"File is really gif but named .jpg (format mismatch)", NoCamera},
       NoMarkers,
       true,
       55},
      {"plain.png", Png, {"File format is a valid png", NoCamera}, NoMarkers, true, 55},
      {"exif.png", Png + "Exif", {"File format is a valid png"}, NoMarkers, true, 55},
      {"ff.png",
       Png + "made with Adobe Firefly",
       {"File format is a valid png", generator("firefly"), generator("adobe firefly"), NoCamera},
       LikelyAi,
       false,
       80},
      {"sd.png",
       Png + "Stable Diffusion exif",
       {"File format is a valid png", generator("stable diffusion")},
       LikelyAi,
       false,
       80},
      {"mixed.png",
       Png + "midjourney iPhone",
       {"File format is a valid png", generator("midjourney"), Camera},
       PossibleAi,
       false,
       55},
      {"canonical.png",
       Png + "canonical",
       {"File format is a valid png", Camera},
       LikelyReal,
       true,
       65},
      {"es.png",
       Png + "imagenes",
       {"File format is a valid png", generator("imagen"), NoCamera},
       LikelyAi,
       false,
       80},
      {"wide.png",
       Png + utf16_generator,
       {"File format is a valid png", NoCamera},
       NoMarkers,
       true,
       55},
      {"loud.png",
       Png + "MIDJOURNEY",
       {"File format is a valid png", generator("midjourney"), NoCamera},
       LikelyAi,
       false,
       80},
      {"cred.jpg",
       Jpeg + "Content Credentials Nikon",
       {"File format is a valid jpg", Camera, Provenance},
       PossibleAi,
       false,
       55},
      {"c2pa.png",
       Png + "c2pa",
       {"File format is a valid png", NoCamera, Provenance},
       PossibleAi,
       false,
       55},
      {"nosig.jpg",
       "plain text",
       {"No standard image signature found", NoCamera},
       NoMarkers,
       true,
       55},
  };
  ScratchHome home;
  // The Firefly case shows that list entries match independently: "firefly" and "adobe firefly"
  // are both reported, in that order.
  for (const Case& c : cases) {
    home.write(c.name, c.bytes);
    // NotInstalled keeps the classifier out, so every case also checks the metadata-only note and
    // the empty ML fields.
    ml::DeepfakeResult result = ml::analyze_deepfake(home.path(c.name), NotInstalled);
    EXPECT_EQ(result.signals, c.signals) << c.name;
    EXPECT_EQ(result.verdict, c.verdict) << c.name;
    EXPECT_EQ(result.real, c.real) << c.name;
    EXPECT_EQ(result.confidence, c.confidence) << c.name;
    EXPECT_EQ(result.note, ml::MetadataOnlyNote) << c.name;
    EXPECT_EQ(result.error, std::nullopt) << c.name;
    EXPECT_FALSE(result.ml_used);
    EXPECT_EQ(result.fake_probability, std::nullopt);
  }
}

TEST(DeepfakeCheck, SearchesOnlyTheFirstFiveMebibytes) {
  ScratchHome home;
  // The marker begins at offset MaxHeadBytes, one byte past the last one read, so it must not be
  // found.
  std::string late = Png + std::string(file_access::MaxHeadBytes - Png.size(), 'a') + "midjourney";
  home.write("late.png", late);
  ml::DeepfakeResult result = ml::analyze_deepfake(home.path("late.png"), NotInstalled);
  EXPECT_EQ(result.signals, (Signals{"File format is a valid png", NoCamera}));
}

TEST(DeepfakeCheck, RefusesWhatItCannotExamine) {
  ScratchHome home;
  home.write(".png", Png);
  home.write("a.png", "");
  home.write("a.gif", "GIF89a");
  home.write("noext", Png);
  home.write("trailing.", Png);
  std::filesystem::create_directories(home.path("folder.png"));
  struct Case {
    std::string name;
    std::string error;
  };
  // A supported extension is required even when the bytes are a valid image, as a.gif, a bare .png
  // and a trailing dot show. A missing file's text comes from validate_scan_path itself.
  const Case cases[] = {
      {".png", "Not a supported image format (PNG, JPG or WEBP)"},
      {"a.gif", "Not a supported image format (PNG, JPG or WEBP)"},
      {"noext", "Not a supported image format (PNG, JPG or WEBP)"},
      {"trailing.", "Not a supported image format (PNG, JPG or WEBP)"},
      {"a.png", "File is empty"},
      {"folder.png", "Not a regular file"},
      {"absent.png", file_access::validate_scan_path(home.path("absent.png")).error()},
  };
  for (const Case& c : cases) {
    ml::DeepfakeResult result = ml::analyze_deepfake(home.path(c.name), NotInstalled);
    // Comparing the whole JSON ensures a refusal carries only the error form, with no partial
    // screening signals or note.
    EXPECT_EQ(to_compact_json(result), to_compact_json(ml::deepfake_error_result(c.error)))
        << c.name;
    EXPECT_EQ(result.error, c.error) << c.name;
  }
}

TEST(DeepfakeCheck, WritesTheErrorFormExactly) {
  // Pins the field order and the 0.0 spelling of a zero confidence, which other tests compare
  // against.
  EXPECT_EQ(to_compact_json(ml::deepfake_error_result("File is empty")),
            R"({"real":false,"confidence":0.0,"verdict":"Could not analyze","signals":[],)"
            R"("note":"","error":"File is empty","ml_used":false,"fake_probability":null})");
}

TEST(DeepfakeCheck, TurnsTheProbabilityIntoTheClassifiersVerdict) {
  struct Case {
    float p;
    bool real;
    std::string verdict;
    std::string signal;
    std::string confidence_json;
    std::string probability_json;
  };
  // p of 0.5 or above is fake and below it real. The signal percent is p times 100 rounded, and
  // the verdict percent is that of the chosen side rounded. Confidence is a whole number held at
  // most 99, so 0.995 shows 100% yet confidence 99.0, and 0.499 gives 50.1 shown as 50.0. NaN
  // fails the 0.5 test, so it reads as real with null confidence and probability.
  const Case cases[] = {
      {0.5f, false, "DEEPFAKE likely — AI model: 50% probability manipulated", "50", "50.0", "0.5"},
      {0.499f, true, "Likely real — AI model: 50% probability authentic", "50", "50.0", "0.499"},
      {0.25f, true, "Likely real — AI model: 75% probability authentic", "25", "75.0", "0.25"},
      {0.995f, false, "DEEPFAKE likely — AI model: 100% probability manipulated", "100", "99.0",
       "0.995"},
      {0.004f, true, "Likely real — AI model: 100% probability authentic", "0", "99.0", "0.004"},
      {0.87f, false, "DEEPFAKE likely — AI model: 87% probability manipulated", "87", "87.0",
       "0.87"},
      {std::nanf(""), true, "Likely real — AI model: NaN% probability authentic", "NaN", "null",
       "null"},
  };
  for (const Case& c : cases) {
    ml::DeepfakeResult screened;
    screened.signals = {"File format is a valid png", NoCamera};
    screened.verdict = NoMarkers;
    screened.note = ml::MetadataOnlyNote;
    // Only the screened signals, verdict and note are set; the classifier replaces the verdict,
    // note and confidence and appends its own signal.
    ml::DeepfakeResult result = ml::with_classifier_verdict(screened, c.p);
    const Signals signals{
        "File format is a valid png", NoCamera,
        "Pixel-level ViT model classified this image as " + c.signal + "% deepfake"};
    // The expected text is built with the project's own JSON writers, so the escaping of the
    // verdict and note matches exactly.
    std::string json = R"({"real":)" + std::string(c.real ? "true" : "false") +
                       R"(,"confidence":)" + c.confidence_json + R"(,"verdict":)";
    append_json_string(json, c.verdict);
    json += R"(,"signals":)";
    JsonWriter list;
    list.string_array(signals);
    json += list.text() + R"(,"note":)";
    append_json_string(json, ml::ClassifierNote);
    json += R"(,"error":null,"ml_used":true,"fake_probability":)" + c.probability_json + "}";
    EXPECT_EQ(to_compact_json(result), json) << c.p;
  }
}

TEST(DeepfakeCheck, IgnoresAClassifierThatDoesNotVerify) {
  ScratchHome home;
  install_classifier(home, "red_blue_logits.onnx");
  home.write("red.png", encode_png(make_picture(224, 224, [](auto, auto) {
               return std::array<std::uint8_t, 3>{255, 0, 0};
             })));
  ml::ModelExpectation other = expectation_for(home);
  // Changing one hex digit of the real digest makes the expectation unmeetable while the installed
  // files stay valid, so the check quietly falls back to metadata.
  other.sha256[0] = other.sha256[0] == '0' ? '1' : '0';
  ml::DeepfakeResult result = ml::analyze_deepfake(home.path("red.png"), other);
  EXPECT_FALSE(result.ml_used);
  EXPECT_EQ(result.signals, (Signals{"File format is a valid png", NoCamera}));
  EXPECT_EQ(result.note, ml::MetadataOnlyNote);
}

using InstalledClassifier = FreshProcessTest;

// Solid colours that, per the expectations below, red_blue_logits scores as manipulated (red) and
// authentic (blue).
std::array<std::uint8_t, 3> red(std::size_t, std::size_t) { return {255, 0, 0}; }
std::array<std::uint8_t, 3> blue(std::size_t, std::size_t) { return {0, 0, 255}; }

TEST_F(InstalledClassifier, ReplacesTheMetadataVerdictWithTheClassifiers) {
  // The scenario returns an empty string on success or the offending record, which the child
  // prints before exiting non-zero.
  EXPECT_IN_FRESH_PROCESS([]() -> std::string {
    ScratchHome home;
    install_classifier(home, "red_blue_logits.onnx");
    // A 300 by 200 picture checks that a non-square image still reaches the classifier.
    home.write("red.png", encode_png(make_picture(300, 200, red)));
    // Appending "Exif" to the JPEG drops the no-camera signal, so the blue picture's list has just
    // the format and classifier signals.
    home.write("blue.jpg", encode_jpeg(make_picture(224, 224, blue)) + "Exif");
    ml::DeepfakeResult fake = ml::analyze_deepfake(home.path("red.png"), expectation_for(home));
    ml::DeepfakeResult real = ml::analyze_deepfake(home.path("blue.jpg"), expectation_for(home));
    const Signals fake_signals{"File format is a valid png", NoCamera,
                               "Pixel-level ViT model classified this image as 100% deepfake"};
    const Signals real_signals{"File format is a valid jpg",
                               "Pixel-level ViT model classified this image as 0% deepfake"};
    // The red picture's probability is near 1, so confidence meets the 99 cap and the verdict
    // rounds to 100%.
    if (!fake.ml_used || fake.real || fake.signals != fake_signals || fake.confidence != 99.0f ||
        fake.verdict != "DEEPFAKE likely — AI model: 100% probability manipulated" ||
        fake.note != ml::ClassifierNote || !fake.fake_probability ||
        *fake.fake_probability < 0.999f) {
      return "red picture: " + to_compact_json(fake);
    }
    if (!real.ml_used || !real.real || real.signals != real_signals ||
        real.verdict != "Likely real — AI model: 100% probability authentic") {
      return "blue picture: " + to_compact_json(real);
    }
    return "";
  });
}

TEST_F(InstalledClassifier, WritesANotANumberProbabilityAsNull) {
  EXPECT_IN_FRESH_PROCESS([]() -> std::string {
    ScratchHome home;
    install_classifier(home, "nan_score.onnx");
    home.write("red.png", encode_png(make_picture(224, 224, red)));
    const std::string json =
        to_compact_json(ml::analyze_deepfake(home.path("red.png"), expectation_for(home)));
    // The middle signal is left unchecked; only the opening fields and the classifier's NaN texts
    // and null numbers are pinned.
    const std::string start =
        R"({"real":true,"confidence":null,"verdict":"Likely real — AI model: NaN% probability )"
        R"(authentic","signals":["File format is a valid png",")";
    const std::string end =
        R"(,"Pixel-level ViT model classified this image as NaN% deepfake"],"note":")" +
        std::string(ml::ClassifierNote) +
        R"(","error":null,"ml_used":true,"fake_probability":null})";
    if (!json.starts_with(start) || !json.ends_with(end)) return json;
    return "";
  });
}

TEST_F(InstalledClassifier, KeepsTheMetadataVerdictWhenDecodingOrTheClassifierFails) {
  struct Case {
    std::string_view classifier;
    std::string name;
    std::string first_signal;
    std::string failure;  // how the last signal begins
  };
  // The .jpeg file holds PNG bytes and fails to decode, while the one_value fixture yields fewer
  // than 2 classes; both must fall back to the metadata screen.
  const Case cases[] = {
      {"red_blue_logits.onnx", "photo.jpeg", "File is really png but named .jpg (format mismatch)",
       "AI model present but inference failed: Could not decode image: "},
      {"one_value.onnx", "red.png", "File format is a valid png",
       "AI model present but inference failed: Unexpected model output (fewer than 2 classes)"},
  };
  for (const Case& c : cases) {
    // Each case needs its own process because a process keeps one classifier slot; c is captured
    // by reference and used within this iteration.
    EXPECT_IN_FRESH_PROCESS([&]() -> std::string {
      ScratchHome home;
      install_classifier(home, c.classifier);
      home.write(c.name, encode_png(make_picture(224, 224, red)));
      ml::DeepfakeResult result = ml::analyze_deepfake(home.path(c.name), expectation_for(home));
      // A failure must leave ml_used false with no probability and no error, append exactly one
      // failure signal, and keep the 55-confidence real verdict and the metadata note.
      if (result.ml_used || result.fake_probability || result.error || result.signals.size() != 3 ||
          result.signals[0] != c.first_signal || result.signals[1] != NoCamera ||
          !result.signals[2].starts_with(c.failure) || result.verdict != NoMarkers ||
          result.confidence != 55.0f || !result.real || result.note != ml::MetadataOnlyNote) {
        return to_compact_json(result);
      }
      return "";
    });
  }
}

}  // namespace
