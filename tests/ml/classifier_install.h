// Installs a test classifier and the real ONNX Runtime library in a scratch home's ml folder.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "ml/file_digest.h"
#include "ml/model_status.h"
#include "platform/read_only_file.h"
#include "support/scratch_home.h"

inline std::string ml_folder_of(const ScratchHome& home) { return home.path("data/Quorvane/ml"); }

inline std::string test_classifier(std::string_view name) {
  return std::string(QUORVANE_SOURCE_DIR) + "/tests/fixtures/ml/" + std::string(name);
}

// Places the classifier as deepfake_vit.onnx (replacing any) and links the library in.
inline void install_classifier(const ScratchHome& home, std::string_view classifier) {
  namespace fs = std::filesystem;
  fs::path folder = ml_folder_of(home);
  fs::create_directories(folder);
  fs::copy_file(test_classifier(classifier), folder / "deepfake_vit.onnx",
                fs::copy_options::overwrite_existing);
  if (!fs::exists(folder / "libonnxruntime.so")) {
    fs::create_symlink(QUORVANE_ONNXRUNTIME_LIBRARY, folder / "libonnxruntime.so");
  }
}

// The file at the path, opened as the ml folder's files are, for the calls that take one.
inline ml::OpenMlFile open_for_test(const std::string& path) {
  auto file = platform::ReadOnlyFile::open(path);
  if (!file) throw std::runtime_error("cannot open " + path + ": " + file.error());
  return {std::move(*file), path};
}

// The expectation that the installed classifier verifies against.
inline ml::ModelExpectation expectation_for(const ScratchHome& home) {
  std::string model = ml_folder_of(home) + "/deepfake_vit.onnx";
  ml::OpenMlFile opened = open_for_test(model);
  return {ml::sha256_file_hex(opened.file).value(), std::filesystem::file_size(model)};
}

// The installed files as the photo check finds them verified.
inline ml::VerifiedClassifier verified_install(const ScratchHome& home) {
  auto classifier = ml::verified_classifier(expectation_for(home));
  if (!classifier) throw std::runtime_error("the installed classifier does not verify");
  return std::move(*classifier);
}

// The process keeps one classifier slot; a test that goes through it runs the scenario in a
// fresh process (gtest's threadsafe death-test style), which prints what went wrong and
// exits non-zero.
#define EXPECT_IN_FRESH_PROCESS(...)               \
  EXPECT_EXIT(                                     \
      {                                            \
        std::string wrong = (__VA_ARGS__)();       \
        std::fprintf(stderr, "%s", wrong.c_str()); \
        std::_Exit(wrong.empty() ? 0 : 1);         \
      },                                           \
      ::testing::ExitedWithCode(0), "")

// A death test re-runs the test binary for the child rather than forking a process that may
// already hold the runtime's threads.
class FreshProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};
