// The classifier session: created once from the verified classifier file and kept, run under
// one lock. The process has one slot, set up at the first classified photo.
#pragma once

#include <mutex>
#include <vector>

#include "ml/model_status.h"
#include "ml/onnx_runtime.h"
#include "platform/result.h"

namespace ml {

class DeepfakeSession {
 public:
  // The outcome of the runtime initialisation: a failure is kept and reported at every run.
  explicit DeepfakeSession(Result<OnnxRuntime> runtime) : runtime_(std::move(runtime)) {}
  ~DeepfakeSession();
  DeepfakeSession(const DeepfakeSession&) = delete;
  DeepfakeSession& operator=(const DeepfakeSession&) = delete;

  // The fake probability for the classifier's 150,528 input values, or the failure's text.
  // Without a session yet, it is created from the open classifier file `model`; a session that
  // fails to load is tried again at the next run.
  Result<float> run(const OpenMlFile& model, const std::vector<float>& values);

 private:
  Result<void> create_session(const OpenMlFile& model);

  Result<OnnxRuntime> runtime_;
  std::mutex lock_;
  OrtSession* session_ = nullptr;
};

// The runtime from the library file that the verification opened: the reason it could not be
// opened, or open_onnx_runtime's outcome.
Result<OnnxRuntime> init_onnx_runtime(const Result<OpenMlFile>& library);

// The process's slot, initialised from `library` at the first call and never destroyed.
DeepfakeSession& init_onnx_runtime_once(const Result<OpenMlFile>& library);

// The classifier's verdict from the verified files: the runtime from its library at the first
// call, the session from its classifier file until one has loaded.
Result<float> run_deepfake_classifier(const VerifiedClassifier& classifier,
                                      const std::vector<float>& values);

// p = e1 / (e0 + e1) with the larger score subtracted first (when one score is not a number,
// the other); p above 1 becomes 1 and a p that is not a number stays so.
float two_class_softmax(float authentic_score, float fake_score);

}  // namespace ml
