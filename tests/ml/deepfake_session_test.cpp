/*
 * Tests the step that turns tensor values into a probability that a picture is fake: first
 * two_class_softmax on its own, then DeepfakeSession running small test classifiers on the real
 * ONNX Runtime inside a scratch home. Each session test installs a classifier, verifies the
 * install, initialises the runtime from it and calls run with the model and the values. It then
 * checks either the probability or the exact error text. Other tests pin down when a session loads
 * its model: a failed load is tried again on the next run, and a model that loaded is kept even
 * after the file changes. The last two tests run in a fresh process, because
 * run_deepfake_classifier keeps a failure to open the runtime library for the rest of the process.
 */
#include "ml/deepfake_session.h"

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "classifier_install.h"
#include "ml/image_tensor.h"

namespace {

// Input values with each plane at one level, as load_image_tensor lays them out.
std::vector<float> planes(float red, float green, float blue) {
  // Sized to the whole tensor; the three fills write the red, green and blue planes of TensorPlane
  // values each, in that order, so each plane's mean is exactly the level given for it.
  std::vector<float> values(ml::TensorValues);
  std::fill_n(values.begin(), ml::TensorPlane, red);
  std::fill_n(values.begin() + ml::TensorPlane, ml::TensorPlane, green);
  std::fill_n(values.begin() + 2 * ml::TensorPlane, ml::TensorPlane, blue);
  return values;
}

// red_blue models score (4 * blue mean, 4 * red mean).
const float RedPictureP = 1.0f / (1.0f + std::exp(-8.0f));

// two_class_softmax(authentic, fake) gives the probability of the second class: log 3 against 0
// gives 3 / (1 + 3) = 0.75, scores of 1000 and -1000 must saturate to 1 or 0 rather than overflow,
// and any NaN score yields NaN.
TEST(TwoClassSoftmax, FollowsTheNotANumberAndOverflowRules) {
  struct Case {
    float authentic;
    float fake;
    float p;  // NaN: not a number expected
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {0, 0, 0.5f},  {-1000, 1000, 1.0f}, {1000, -1000, 0.0f}, {0, std::log(3.0f), 0.75f},
      {nan, 1, nan}, {1, nan, nan},       {nan, nan, nan},     {-4, 4, RedPictureP},
  };
  for (const Case& c : cases) {
    float p = ml::two_class_softmax(c.authentic, c.fake);
    // NaN compares unequal to everything, including itself, so a NaN expectation is checked with
    // isnan rather than EXPECT_NEAR.
    if (std::isnan(c.p)) {
      EXPECT_TRUE(std::isnan(p)) << c.authentic << "," << c.fake;
    } else {
      EXPECT_NEAR(p, c.p, 1e-6f) << c.authentic << "," << c.fake;
      // Guards against rounding pushing a saturated result above one.
      EXPECT_LE(p, 1.0f);
    }
  }
}

TEST(DeepfakeSession, RunsTheTestClassifiersOnTheRealRuntime) {
  struct Case {
    std::string_view classifier;
    std::vector<float> values;
    float p;  // NaN: not a number expected
  };
  // The green picture gives both scores -4 and so 0.5, which shows that only the red and blue
  // planes are read; zero_scores and extreme_scores reproduce the 0.5 and saturated 1 of the
  // softmax table, and a NaN score comes back as a value, not as an error.
  const Case cases[] = {
      {"red_blue_logits.onnx", planes(1, -1, -1), RedPictureP},
      {"red_blue_logits.onnx", planes(-1, -1, 1), 1 - RedPictureP},
      {"red_blue_logits.onnx", planes(-1, 1, -1), 0.5f},  // green is not read
      {"red_blue_other_name.onnx", planes(1, -1, -1), RedPictureP},
      {"zero_scores.onnx", planes(1, 1, 1), 0.5f},
      {"extreme_scores.onnx", planes(0, 0, 0), 1.0f},
      {"nan_score.onnx", planes(0, 0, 0), std::nanf("")},
  };
  for (const Case& c : cases) {
    // A fresh scratch home per case keeps one classifier's files out of the next install.
    ScratchHome home;
    install_classifier(home, c.classifier);
    ml::VerifiedClassifier installed = verified_install(home);
    // The session is built from the result of init_onnx_runtime, so a runtime failure reaches the
    // test only through run.
    ml::DeepfakeSession session(ml::init_onnx_runtime(installed.runtime));
    auto p = session.run(installed.model, c.values);
    // ASSERT ends the test at the first failing classifier, so *p is never read from an error.
    ASSERT_TRUE(p.has_value()) << c.classifier << ": " << p.error();
    if (std::isnan(c.p)) {
      EXPECT_TRUE(std::isnan(*p)) << c.classifier;
    } else {
      EXPECT_NEAR(*p, c.p, 1e-6f) << c.classifier;
    }
  }
}

TEST(DeepfakeSession, ReportsUnusableOutputs) {
  struct Case {
    std::string_view classifier;
    std::string error;
  };
  // A single-value output is refused before softmax, and a non-float output fails while the logits
  // are extracted; each failure has fixed text.
  const Case cases[] = {
      {"one_value.onnx", "Unexpected model output (fewer than 2 classes)"},
      {"integer_logits.onnx", "Extract logits failed: the output is not a tensor of 32-bit floats"},
  };
  for (const Case& c : cases) {
    ScratchHome home;
    install_classifier(home, c.classifier);
    ml::VerifiedClassifier installed = verified_install(home);
    ml::DeepfakeSession session(ml::init_onnx_runtime(installed.runtime));
    // Both failures come from the model's output, so any well-formed tensor serves as input.
    auto p = session.run(installed.model, planes(1, 0, -1));
    ASSERT_FALSE(p.has_value()) << c.classifier;
    EXPECT_EQ(p.error(), c.error);
  }
}

TEST(DeepfakeSession, RetriesASessionThatFailedToLoadAndKeepsOneThatLoaded) {
  ScratchHome home;
  install_classifier(home, "red_blue_logits.onnx");
  // The path the user knows the model by; the load error must end with it.
  const std::string model = ml_folder_of(home) + "/deepfake_vit.onnx";
  // Overwrites the installed model with bytes the runtime cannot parse, so the first run fails
  // while loading the model.
  home.write("data/Quorvane/ml/deepfake_vit.onnx", "damaged: not an ONNX model");
  ml::VerifiedClassifier installed = verified_install(home);
  ml::DeepfakeSession session(ml::init_onnx_runtime(installed.runtime));

  // The expected form is "Failed to load model (<runtime reason>): <path>".
  auto damaged = session.run(installed.model, planes(1, -1, -1));
  ASSERT_FALSE(damaged.has_value());
  EXPECT_TRUE(damaged.error().starts_with("Failed to load model (")) << damaged.error();
  EXPECT_TRUE(damaged.error().ends_with("): " + model)) << damaged.error();
  // The runtime's reason names the file as the user knows it, not by its descriptor.
  EXPECT_EQ(damaged.error().find("/proc/self/fd/"), std::string::npos) << damaged.error();

  // Reinstalling and verifying the good classifier lets the same session load it, which shows that
  // the failed load left no session behind.
  install_classifier(home, "red_blue_logits.onnx");
  auto repaired = session.run(verified_install(home).model, planes(1, -1, -1));
  ASSERT_TRUE(repaired.has_value()) << repaired.error();
  EXPECT_NEAR(*repaired, RedPictureP, 1e-6f);

  // The session stays: a different file on disk changes nothing until the process restarts.
  install_classifier(home, "one_value.onnx");
  // one_value would make run fail, yet the blue picture still scores 1 - RedPictureP from the
  // red_blue model loaded on the previous run.
  auto kept = session.run(verified_install(home).model, planes(-1, -1, 1));
  ASSERT_TRUE(kept.has_value()) << kept.error();
  EXPECT_NEAR(*kept, 1 - RedPictureP, 1e-6f);
}

// What loads is the classifier file whose digest was taken, whatever stands at its name by then.
TEST(DeepfakeSession, LoadsTheClassifierThatWasVerifiedNotWhatItsNameLeadsToLater) {
  ScratchHome home;
  install_classifier(home, "red_blue_logits.onnx");
  ml::VerifiedClassifier installed = verified_install(home);
  const std::string model = ml_folder_of(home) + "/deepfake_vit.onnx";
  // Renaming another classifier over the model's name after verification replaces only the
  // directory entry; the red result shows that the session loads the verified file.
  std::filesystem::copy_file(test_classifier("one_value.onnx"), model + ".new");
  std::filesystem::rename(model + ".new", model);
  ml::DeepfakeSession session(ml::init_onnx_runtime(installed.runtime));
  auto p = session.run(installed.model, planes(1, -1, -1));
  ASSERT_TRUE(p.has_value()) << p.error();
  EXPECT_NEAR(*p, RedPictureP, 1e-6f);
}

TEST(DeepfakeSession, ReportsATensorThatCannotBeBuilt) {
  ScratchHome home;
  install_classifier(home, "red_blue_logits.onnx");
  ml::VerifiedClassifier installed = verified_install(home);
  ml::DeepfakeSession session(ml::init_onnx_runtime(installed.runtime));
  // Ten values are far fewer than the input shape needs, so run fails while building the input
  // tensor, before any inference.
  auto p = session.run(installed.model, std::vector<float>(10, 0.0f));
  ASSERT_FALSE(p.has_value());
  EXPECT_TRUE(p.error().starts_with("Tensor build failed: ")) << p.error();
}

TEST(DeepfakeSession, RepeatsTheRuntimesFailureAtEveryRun) {
  ScratchHome home;
  install_classifier(home, "red_blue_logits.onnx");
  // A session built straight from a runtime failure has nothing to load; each of two runs must
  // return the stored text unchanged.
  ml::DeepfakeSession session(Failure(std::string("Failed to load ONNX Runtime: gone")));
  for (int run = 0; run < 2; ++run) {
    auto p = session.run(verified_install(home).model, planes(1, -1, -1));
    ASSERT_FALSE(p.has_value());
    EXPECT_EQ(p.error(), "Failed to load ONNX Runtime: gone");
  }
}

TEST(DeepfakeSession, InitialisationReportsALibraryThatCouldNotBeOpened) {
  // init_onnx_runtime puts "Failed to load ONNX Runtime: " in front of the opener's failure text
  // and keeps the rest of that text.
  auto runtime = ml::init_onnx_runtime(Failure(std::string("Open failed: Permission denied")));
  ASSERT_FALSE(runtime.has_value());
  EXPECT_EQ(runtime.error(), "Failed to load ONNX Runtime: Open failed: Permission denied");
}

using ProcessSlot = FreshProcessTest;

// Each test body runs through EXPECT_IN_FRESH_PROCESS, and its lambda returns an empty string on
// success or a description of what went wrong.
TEST_F(ProcessSlot, ALibraryThatFailedToLoadStaysFailedAfterItIsReplaced) {
  EXPECT_IN_FRESH_PROCESS([]() -> std::string {
    ScratchHome home;
    install_classifier(home, "red_blue_logits.onnx");
    const std::string library = ml_folder_of(home) + "/libonnxruntime.so";
    // The installed library is replaced by a plain file, so the runtime cannot be opened on the
    // first run.
    std::filesystem::remove(library);
    home.write("data/Quorvane/ml/libonnxruntime.so", "not a library");
    auto first = ml::run_deepfake_classifier(verified_install(home), planes(1, -1, -1));
    // The first run must fail with a message that names the broken library right after the prefix.
    if (first || !first.error().starts_with("Failed to load ONNX Runtime: " + library)) {
      return "first run: " + (first ? std::string("succeeded") : first.error());
    }
    std::filesystem::remove(library);
    // Puts a working runtime library at the same name through a symlink; the second run must still
    // return the first error word for word, so the failure stays for the life of the process.
    std::filesystem::create_symlink(QUORVANE_ONNXRUNTIME_LIBRARY, library);
    auto second = ml::run_deepfake_classifier(verified_install(home), planes(1, -1, -1));
    if (second || second.error() != first.error()) {
      return "second run: " + (second ? std::string("succeeded") : second.error());
    }
    return "";
  });
}

TEST_F(ProcessSlot, TheSlotRunsTheInstalledClassifier) {
  EXPECT_IN_FRESH_PROCESS([]() -> std::string {
    ScratchHome home;
    install_classifier(home, "red_blue_logits.onnx");
    // Two calls in one process must both succeed with the red result, so a call after a successful
    // first one still works.
    for (int run = 0; run < 2; ++run) {
      auto p = ml::run_deepfake_classifier(verified_install(home), planes(1, -1, -1));
      if (!p) return p.error();
      if (std::abs(*p - RedPictureP) > 1e-6f) return "p = " + std::to_string(*p);
    }
    return "";
  });
}

}  // namespace
