#include "ml/model_status.h"

#include "ml/file_digest.h"
#include "ml/model_files.h"
#include "platform/files.h"

namespace ml {
namespace {

constexpr std::size_t DigestTextLength = 64;

bool names_regular_file(const Result<std::string>& path) {
  if (!path) return false;
  auto info = platform::file_info(*path);
  return info && info->kind == platform::FileKind::Regular;
}

bool file_digest_matches(const std::string& path, const ModelExpectation& expected) {
  auto digest = sha256_file_hex(path);
  return digest && digest_matches(*digest, expected);
}

}  // namespace

bool digest_matches(std::string_view digest, const ModelExpectation& expected) {
  return digest.size() == DigestTextLength && digest == expected.sha256;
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

bool model_installed_and_verified(const ModelExpectation& expected) {
  auto model = model_path();
  if (!model) return false;
  auto runtime = runtime_path();
  if (!runtime) return false;
  // Hashing is the costly step: only worth computing when both files are there.
  if (!names_regular_file(model) || !names_regular_file(runtime)) return false;
  return file_digest_matches(*model, expected);
}

ModelStatus model_status(const ModelExpectation& expected) {
  auto model = model_path();
  auto runtime = runtime_path();
  ModelStatus status;
  status.model_present = names_regular_file(model);
  status.runtime_present = names_regular_file(runtime);
  if (!status.model_present) {
    status.message = NotInstalledText;
    return status;
  }
  if (auto info = platform::file_info(*model)) status.model_bytes = info->size;
  status.model_valid = file_digest_matches(*model, expected);
  if (!status.model_valid) {
    status.message = MismatchText;
    return status;
  }
  status.ready = status.runtime_present;
  status.message = status.ready ? VerifiedText : LibraryMissingText;
  return status;
}

}  // namespace ml
