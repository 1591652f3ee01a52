/*
 * Runs the deepfake classifier on a prepared tensor and turns its first two scores into a fake
 * probability. A process-wide DeepfakeSession is built at the first call from the runtime library.
 * It keeps the runtime's outcome and a session created lazily. Each run takes the lock, creates
 * the session if none has loaded, wraps the caller's values as a 1 x 3 x 224 x 224 float tensor,
 * reads the model's input and output names, runs the model and picks the scores. Small owner
 * classes release the runtime objects they hold when the run returns, on success or failure.
 */
#include "ml/deepfake_session.h"

#include <array>
#include <cmath>
#include <string>

#include "ml/image_tensor.h"
#include "platform/read_only_file.h"

namespace ml {

namespace {

// Owns one ONNX Runtime object and releases it with the API's matching call.
template <class T, void (*OrtApi::*Release)(T*)>
class OrtOwned {
 public:
  // Keeps a reference to the API table, which must outlive the owner; the object starts null and
  // is filled through out(), and a null one is never released.
  explicit OrtOwned(const OrtApi& api) : api_(api) {}
  ~OrtOwned() {
    if (object_ != nullptr) (api_.*Release)(object_);
  }
  OrtOwned(const OrtOwned&) = delete;
  OrtOwned& operator=(const OrtOwned&) = delete;
  T** out() { return &object_; }
  T* get() const { return object_; }

 private:
  const OrtApi& api_;
  T* object_ = nullptr;
};

using OwnedValue = OrtOwned<OrtValue, &OrtApi::ReleaseValue>;
using OwnedMemoryInfo = OrtOwned<OrtMemoryInfo, &OrtApi::ReleaseMemoryInfo>;
using OwnedOptions = OrtOwned<OrtSessionOptions, &OrtApi::ReleaseSessionOptions>;
using OwnedShape = OrtOwned<OrtTensorTypeAndShapeInfo, &OrtApi::ReleaseTensorTypeAndShapeInfo>;

// The session's input or output names, allocated by the runtime's default allocator.
class SessionNames {
 public:
  explicit SessionNames(const OrtApi& api) : api_(api) {}
  ~SessionNames() {
    // A name that cannot be freed leaves nothing to report to the caller.
    for (char* name : names_) {
      if (OrtStatus* status = api_.AllocatorFree(allocator_, name)) api_.ReleaseStatus(status);
    }
  }
  SessionNames(const SessionNames&) = delete;
  SessionNames& operator=(const SessionNames&) = delete;

  // The default allocator is fetched first because the names are allocated with it and the
  // destructor frees them with it. Steps stop at the first failing status, and names read before
  // that failure stay in names_ and are still freed.
  Result<void> read(OrtSession* session, bool outputs) {
    auto status = ort_status(api_, api_.GetAllocatorWithDefaultOptions(&allocator_));
    std::size_t count = 0;
    if (status) {
      status = ort_status(api_, outputs ? api_.SessionGetOutputCount(session, &count)
                                        : api_.SessionGetInputCount(session, &count));
    }
    for (std::size_t index = 0; status && index < count; ++index) {
      char* name = nullptr;
      status =
          ort_status(api_, outputs ? api_.SessionGetOutputName(session, index, allocator_, &name)
                                   : api_.SessionGetInputName(session, index, allocator_, &name));
      if (status) names_.push_back(name);
    }
    return status;
  }
  const std::vector<char*>& names() const { return names_; }

 private:
  const OrtApi& api_;
  OrtAllocator* allocator_ = nullptr;
  std::vector<char*> names_;
};

// The values a run returns, released with the tensor before the session's lock.
class RunOutputs {
 public:
  // Holds one null slot per output name for Run to fill; the destructor releases every slot that
  // holds a value, including after a failed run.
  RunOutputs(const OrtApi& api, std::size_t count) : api_(api), values_(count, nullptr) {}
  ~RunOutputs() {
    for (OrtValue* value : values_) {
      if (value != nullptr) api_.ReleaseValue(value);
    }
  }
  RunOutputs(const RunOutputs&) = delete;
  RunOutputs& operator=(const RunOutputs&) = delete;
  OrtValue** slots() { return values_.data(); }
  OrtValue* operator[](std::size_t index) const { return values_[index]; }

 private:
  const OrtApi& api_;
  std::vector<OrtValue*> values_;
};

// The values of an output that is a tensor of 32-bit floats, or why it is not.
Result<std::vector<float>> float_values(const OrtApi& api, OrtValue* value) {
  int is_tensor = 0;
  if (auto status = ort_status(api, api.IsTensor(value, &is_tensor)); !status)
    return Failure(status.error());
  if (!is_tensor) return Failure(std::string("the output is not a tensor"));
  OwnedShape shape(api);
  auto status = ort_status(api, api.GetTensorTypeAndShape(value, shape.out()));
  ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
  std::size_t count = 0;
  if (status) status = ort_status(api, api.GetTensorElementType(shape.get(), &type));
  if (status) status = ort_status(api, api.GetTensorShapeElementCount(shape.get(), &count));
  if (!status) return Failure(status.error());
  if (type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) {
    return Failure(std::string("the output is not a tensor of 32-bit floats"));
  }
  float* data = nullptr;
  status = ort_status(api, api.GetTensorMutableData(value, reinterpret_cast<void**>(&data)));
  if (!status) return Failure(status.error());
  // Copies the floats out because the tensor's data belongs to an output value that RunOutputs
  // releases when run returns.
  return std::vector<float>(data, data + count);
}

}  // namespace

// Subtracting the larger score keeps exp from overflowing. For example, scores 1 and 3 give
// exp(-2) ≈ 0.135 and exp(0) = 1, so p = 1 / 1.135 ≈ 0.881.
float two_class_softmax(float authentic_score, float fake_score) {
  float largest = std::isnan(authentic_score) ? fake_score
                  : std::isnan(fake_score)    ? authentic_score
                                              : std::max(authentic_score, fake_score);
  float authentic = std::exp(authentic_score - largest);
  float fake = std::exp(fake_score - largest);
  float p = fake / (authentic + fake);
  return p > 1.0f ? 1.0f : p;
}

DeepfakeSession::~DeepfakeSession() {
  // session_ is only set by create_session, which run reaches only after finding a runtime in
  // runtime_.
  if (session_ != nullptr) runtime_->api->ReleaseSession(session_);
}

Result<void> DeepfakeSession::create_session(const OpenMlFile& model) {
  const OrtApi& api = *runtime_->api;
  OwnedOptions options(api);
  if (auto made = ort_status(api, api.CreateSessionOptions(options.out())); !made) {
    return Failure("Session builder: " + made.error());
  }
  // The runtime reads the classifier itself, from the file that was hashed: through /proc it
  // opens that same file again, whatever its name leads to by now, so that its 343 MB need not
  // be held whole in memory beside the session's own copy, as CreateSessionFromArray would ask.
  auto load_failure = [&model](const std::string& reason) {
    return Failure("Failed to load model (" + reason + "): " + model.path);
  };
  auto loader_path = platform::path_to_open_file(model.file);
  if (!loader_path) return load_failure(loader_path.error());
  auto loaded = ort_status(
      api, api.CreateSession(runtime_->env, loader_path->c_str(), options.get(), &session_));
  // session_ is reset whatever CreateSession left in it, so the destructor releases nothing and
  // the next run tries to load again.
  if (!loaded) {
    session_ = nullptr;
    return load_failure(naming_the_file(loaded.error(), *loader_path, model.path));
  }
  return {};
}

Result<float> DeepfakeSession::run(const OpenMlFile& model, const std::vector<float>& values) {
  if (!runtime_) return Failure(runtime_.error());
  // Held from the session check to the end, so one thread at a time creates or runs the session.
  // Locals declared below are destroyed before `held`, so outputs, names, tensor and memory info
  // are released while the lock is still held.
  std::lock_guard held(lock_);
  if (session_ == nullptr) {
    if (auto created = create_session(model); !created) return Failure(created.error());
  }
  const OrtApi& api = *runtime_->api;

  OwnedMemoryInfo memory(api);
  OwnedValue input(api);
  // For 150,528 values the tensor spans 602,112 bytes; the buffer must outlive `input`, which it
  // does as the caller's argument.
  constexpr std::array<std::int64_t, 4> shape{1, 3, TensorSide, TensorSide};
  auto built = ort_status(
      api, api.CreateMemoryInfo("Cpu", OrtDeviceAllocator, 0, OrtMemTypeDefault, memory.out()));
  if (built) {
    // The runtime only reads an input tensor; the buffer stays the caller's.
    built = ort_status(
        api, api.CreateTensorWithDataAsOrtValue(
                 memory.get(), const_cast<float*>(values.data()), values.size() * sizeof(float),
                 shape.data(), shape.size(), ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, input.out()));
  }
  if (!built) return Failure("Tensor build failed: " + built.error());

  SessionNames inputs(api);
  SessionNames outputs(api);
  auto named = inputs.read(session_, false);
  if (named) named = outputs.read(session_, true);
  // Refused because Run is passed exactly one input, named by the first declared input name.
  if (named && inputs.names().empty()) named = Failure(std::string("the model declares no input"));
  if (!named) return Failure("Inference failed: " + named.error());

  std::size_t output_count = outputs.names().size();
  RunOutputs results(api, output_count);
  const OrtValue* input_value = input.get();
  auto ran = ort_status(api, api.Run(session_, nullptr, inputs.names().data(), &input_value, 1,
                                     outputs.names().data(), output_count, results.slots()));
  if (!ran) return Failure("Inference failed: " + ran.error());
  if (output_count == 0) return Failure(std::string("No model output"));

  // Starts as a failure so the loop searches until an output named "logits" yields floats.
  // Otherwise output 0 is used, and its failure is the one reported.
  Result<std::vector<float>> scores = Failure(std::string());
  for (std::size_t index = 0; index < output_count && !scores; ++index) {
    if (std::string_view(outputs.names()[index]) == "logits") {
      scores = float_values(api, results[index]);
    }
  }
  if (!scores) {
    scores = float_values(api, results[0]);
    if (!scores) return Failure("Extract logits failed: " + scores.error());
  }
  if (scores->size() < 2)
    return Failure(std::string("Unexpected model output (fewer than 2 classes)"));
  // Index 0 is taken as the authentic score and index 1 as the fake score; any further classes are
  // ignored.
  return two_class_softmax((*scores)[0], (*scores)[1]);
}

Result<OnnxRuntime> init_onnx_runtime(const Result<OpenMlFile>& library) {
  if (!library) return Failure("Failed to load ONNX Runtime: " + library.error());
  return open_onnx_runtime(*library);
}

DeepfakeSession& init_onnx_runtime_once(const Result<OpenMlFile>& library) {
  // Never destroyed: the runtime and the session live as long as the process.
  static DeepfakeSession* slot = new DeepfakeSession(init_onnx_runtime(library));
  return *slot;
}

Result<float> run_deepfake_classifier(const VerifiedClassifier& classifier,
                                      const std::vector<float>& values) {
  return init_onnx_runtime_once(classifier.runtime).run(classifier.model, values);
}

}  // namespace ml
