/*
 * Answers whether the classifier and library files in the ml folder are present and whether the
 * classifier's SHA-256 is the expected one, and writes that status as JSON. open_if_valid is the
 * single check: it opens the file and hashes that open handle, so the file it returns is the one
 * whose bytes were verified. verified_classifier and model_status both rebuild their answer from
 * the folder on every call.
 */
#include "ml/model_status.h"

#include "ml/file_digest.h"

namespace ml {
namespace {

constexpr std::size_t DigestTextLength = 64;

}  // namespace

bool digest_matches(std::string_view digest, const ModelExpectation& expected) {
  // Any expected digest other than 64 characters matches nothing, so an empty one rejects every
  // file.
  return digest.size() == DigestTextLength && digest == expected.sha256;
}

std::optional<OpenMlFile> open_if_valid(const MlFile& model, const ModelExpectation& expected) {
  auto opened = open_ml_file(model);
  if (!opened) return std::nullopt;
  auto digest = sha256_file_hex(opened->file);
  if (!digest || !digest_matches(*digest, expected)) return std::nullopt;
  return std::move(*opened);
}

void write_model_bytes(JsonWriter& writer, std::uint64_t model_bytes) {
  writer.key("model_bytes").unsigned_integer(model_bytes);
}

void write_json(JsonWriter& writer, const ModelStatus& status) {
  writer.begin_object();
  writer.key("model_present").boolean(status.model_present);
  writer.key("model_valid").boolean(status.model_valid);
  writer.key("runtime_present").boolean(status.runtime_present);
  writer.key("ready").boolean(status.ready);
  write_model_bytes(writer, status.model_bytes);
  writer.key("message").string(status.message);
  writer.end_object();
}

std::optional<VerifiedClassifier> verified_classifier(const ModelExpectation& expected) {
  auto folder = ml_dir();
  if (!folder) return std::nullopt;
  auto model = find_ml_file(*folder, ModelFileName);
  auto runtime = find_ml_file(*folder, RuntimeFileName);
  // Hashing is the costly step: only worth computing when both files are there.
  if (!model || !runtime) return std::nullopt;
  auto valid = open_if_valid(*model, expected);
  if (!valid) return std::nullopt;
  // The library's open result is kept as given: failing to open it does not reject the classifier.
  return VerifiedClassifier{std::move(*valid), open_ml_file(*runtime)};
}

bool model_installed_and_verified(const ModelExpectation& expected) {
  return verified_classifier(expected).has_value();
}

ModelStatus model_status(const ModelExpectation& expected) {
  std::optional<MlFile> model;
  std::optional<MlFile> runtime;
  if (auto folder = ml_dir()) {
    model = find_ml_file(*folder, ModelFileName);
    runtime = find_ml_file(*folder, RuntimeFileName);
  }
  ModelStatus status;
  status.model_present = model.has_value();
  status.runtime_present = runtime.has_value();
  if (!status.model_present) {
    status.message = NotInstalledText;
    return status;
  }
  // Taken from the directory entry, so the size is reported even when the digest check below
  // fails.
  status.model_bytes = model->entry.size;
  status.model_valid = open_if_valid(*model, expected).has_value();
  if (!status.model_valid) {
    status.message = MismatchText;
    return status;
  }
  // A valid classifier with no library leaves ready false, and the message names the missing
  // library.
  status.ready = status.runtime_present;
  status.message = status.ready ? VerifiedText : LibraryMissingText;
  return status;
}

}  // namespace ml
