/*
 * Checks what ml::model_status and ml::model_installed_and_verified report for each layout of the
 * classifier and library files under a scratch home. Each table case first builds the ml folder
 * with lay_out, then compares the compact JSON of the status with the expected record, and checks
 * that the verified call agrees with its ready flag. Further tests cover the creation of the ml
 * folder, a product path that is blocked by a file, a changed byte in a file of the full size, and
 * the field order of the JSON record.
 */
#include "ml/model_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>

#include "ml/file_digest.h"
#include "platform/files.h"
#include "platform/sha256.h"
#include "support/scratch_home.h"
#include "support/user_account.h"

namespace {

// Both paths are relative to the scratch home, and model_status inspects exactly these two names.
const std::string ModelFile = "data/Quorvane/ml/deepfake_vit.onnx";
const std::string RuntimeFile = "data/Quorvane/ml/libonnxruntime.so";
const std::string ClassifierBytes = "a stand-in for the classifier file";

// The size is fixed for every case, yet the cases below expect a matching digest to verify a far
// smaller file, so only the digest decides validity here.
ml::ModelExpectation expecting(std::string sha256) { return {std::move(sha256), 343401688}; }

enum class Model { Absent, Folder, File, LinkToFile, UnreadableFile, Fifo };
enum class Runtime { Absent, File, Fifo };

// The fields of status are, in order, model_present, model_valid, runtime_present, ready,
// model_bytes and message, as the JSON test at the end shows.
struct Case {
  const char* name;
  Model model;
  std::string model_bytes;  // for Model::File
  Runtime runtime;
  std::string expected_sha256;
  ml::ModelStatus status;
};

// The ml folder is created first so that every case starts from the same folder. An ASSERT inside
// this void function only returns from it, so the calling test goes on.
void lay_out(const ScratchHome& home, const Case& c) {
  std::filesystem::create_directories(home.path("data/Quorvane/ml"));
  switch (c.model) {
    case Model::Absent:
      break;
    case Model::Folder:
      std::filesystem::create_directories(home.path(ModelFile));
      break;
    case Model::File:
      home.write(ModelFile, c.model_bytes);
      break;
    case Model::LinkToFile:
      // The link's target lies outside the ml folder, and the case expects it to be followed and
      // verified.
      home.write("elsewhere/model.onnx", c.model_bytes);
      std::filesystem::create_symlink(home.path("elsewhere/model.onnx"), home.path(ModelFile));
      break;
    case Model::UnreadableFile:
      // A regular file whose reading fails, as a classifier locked by another program.
      std::filesystem::create_symlink("/proc/self/mem", home.path(ModelFile));
      break;
    case Model::Fifo:
      // An open for reading would wait for a writer for ever.
      ASSERT_EQ(::mkfifo(home.path(ModelFile).c_str(), 0600), 0);
      break;
  }
  // Only a regular file counts for the library: the Fifo case expects runtime_present to be false.
  if (c.runtime == Runtime::File) home.write(RuntimeFile, "a stand-in for the inference library");
  if (c.runtime == Runtime::Fifo) ASSERT_EQ(::mkfifo(home.path(RuntimeFile).c_str(), 0600), 0);
}

TEST(ModelStatus, ReportsEachStateOfTheInstallation) {
  const std::string valid = platform::sha256_hex(ClassifierBytes);
  // The upper-case copy is expected to mismatch, so digests are compared case-sensitively against
  // lower-case hex.
  std::string upper = valid;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const std::string not_installed(ml::NotInstalledText);
  const std::string mismatch(ml::MismatchText);
  const std::uint64_t size = ClassifierBytes.size();
  // A folder or a FIFO at the classifier's name reads as absent. An empty or unreadable file is
  // present with 0 bytes but mismatches. ready needs both a valid classifier and the library, and
  // a library alone still gives the not-installed message.
  const Case cases[] = {
      {"nothing",
       Model::Absent,
       "",
       Runtime::Absent,
       valid,
       {false, false, false, false, 0, not_installed}},
      {"folder named like the classifier",
       Model::Folder,
       "",
       Runtime::Absent,
       valid,
       {false, false, false, false, 0, not_installed}},
      {"library without classifier",
       Model::Absent,
       "",
       Runtime::File,
       valid,
       {false, false, true, false, 0, not_installed}},
      {"valid classifier without library",
       Model::File,
       ClassifierBytes,
       Runtime::Absent,
       valid,
       {true, true, false, false, size, std::string(ml::LibraryMissingText)}},
      {"valid classifier and library",
       Model::File,
       ClassifierBytes,
       Runtime::File,
       valid,
       {true, true, true, true, size, std::string(ml::VerifiedText)}},
      {"classifier behind a link",
       Model::LinkToFile,
       ClassifierBytes,
       Runtime::File,
       valid,
       {true, true, true, true, size, std::string(ml::VerifiedText)}},
      {"one byte changed",
       Model::File,
       "A stand-in for the classifier file",
       Runtime::File,
       valid,
       {true, false, true, false, size, mismatch}},
      {"empty classifier",
       Model::File,
       "",
       Runtime::File,
       valid,
       {true, false, true, false, 0, mismatch}},
      {"unreadable classifier",
       Model::UnreadableFile,
       "",
       Runtime::File,
       valid,
       {true, false, true, false, 0, mismatch}},
      {"expected digest in upper case",
       Model::File,
       ClassifierBytes,
       Runtime::File,
       upper,
       {true, false, true, false, size, mismatch}},
      {"no expected digest",
       Model::File,
       ClassifierBytes,
       Runtime::File,
       "",
       {true, false, true, false, size, mismatch}},
      {"FIFO named like the classifier",
       Model::Fifo,
       "",
       Runtime::File,
       valid,
       {false, false, true, false, 0, not_installed}},
      {"FIFO named like the library",
       Model::File,
       ClassifierBytes,
       Runtime::Fifo,
       valid,
       {true, true, false, false, size, std::string(ml::LibraryMissingText)}},
      {"expected digest one character short",
       Model::File,
       ClassifierBytes,
       Runtime::File,
       valid.substr(0, 63),
       {true, false, true, false, size, mismatch}},
  };
  // A fresh home per case keeps one layout from leaking into the next.
  for (const Case& c : cases) {
    ScratchHome home;
    lay_out(home, c);
    ml::ModelStatus status = ml::model_status(expecting(c.expected_sha256));
    EXPECT_EQ(to_compact_json(status), to_compact_json(c.status)) << c.name;
    EXPECT_EQ(ml::model_installed_and_verified(expecting(c.expected_sha256)), c.status.ready)
        << c.name;
  }
}

// No layout at all: merely asking for the status must create data/Quorvane/ml.
TEST(ModelStatus, CreatesTheMlFolderWhenAsked) {
  ScratchHome home;
  ml::ModelStatus status = ml::model_status(expecting(""));
  EXPECT_FALSE(status.model_present);
  EXPECT_EQ(status.message, ml::NotInstalledText);
  EXPECT_TRUE(platform::is_existing_folder(home.path("data/Quorvane/ml")));
}

TEST(ModelStatus, ReportsNotInstalledWhenTheMlFolderIsUnavailable) {
  ScratchHome home;
  // A file at the product folder's name makes creating the ml folder impossible.
  home.write("data/Quorvane", "a file where the product folder belongs");
  const ml::ModelStatus expected{false, false, false, false, 0, std::string(ml::NotInstalledText)};
  EXPECT_EQ(to_compact_json(ml::model_status(expecting(""))), to_compact_json(expected));
  EXPECT_FALSE(ml::model_installed_and_verified(expecting("")));
  // The account switch below needs root, so other runs stop after the checks above.
  if (::geteuid() != 0) GTEST_SKIP() << "an account without a home needs root";
  ::setenv("XDG_DATA_HOME", "relative", 1);
  ::unsetenv("HOME");
  // " verified" is appended only when the verified check says true, so this one comparison covers
  // both calls.
  EXPECT_EQ(answer_as_account_without_home([] {
              return to_compact_json(ml::model_status(expecting(""))) +
                     (ml::model_installed_and_verified(expecting("")) ? " verified" : "");
            }),
            to_compact_json(expected));
}

TEST(ModelStatus, NoticesAChangedByteInAClassifierOfTheFullSize) {
  ScratchHome home;
  std::filesystem::create_directories(home.path("data/Quorvane/ml"));
  home.write(RuntimeFile, "library");
  const std::uint64_t size = 343401688;  // the shipped classifier's
  { std::ofstream(home.path(ModelFile), std::ios::binary); }
  std::filesystem::resize_file(home.path(ModelFile), size);  // all zero bytes
  // The expected digest is built chunk by chunk over zeros. When size is not a multiple of
  // DigestChunkBytes, the last chunk is shorter, and min picks its length.
  platform::Sha256 zeros;
  std::string chunk(ml::DigestChunkBytes, '\0');
  for (std::uint64_t left = size; left > 0;) {
    std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
    zeros.update(std::string_view(chunk.data(), length));
    left -= length;
  }
  const ml::ModelExpectation expected{platform::hex_lower(zeros.finish()), size};
  EXPECT_TRUE(ml::model_status(expected).ready);

  int fd = ::open(home.path(ModelFile).c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // One byte is overwritten at offset size / 2, which is 171700844. The size stays the same, so
  // only the digest can reveal the change.
  ASSERT_EQ(::pwrite(fd, "x", 1, static_cast<off_t>(size / 2)), 1);
  ::close(fd);
  // model_bytes still reports the full size even though the digest now mismatches.
  const ml::ModelStatus changed{true, false, true, false, size, std::string(ml::MismatchText)};
  EXPECT_EQ(to_compact_json(ml::model_status(expected)), to_compact_json(changed));
  EXPECT_FALSE(ml::model_installed_and_verified(expected));
}

TEST(ModelStatus, WritesTheRecordCompactlyInFieldOrder) {
  const ml::ModelStatus status{true, true, true, true, 343401688, std::string(ml::VerifiedText)};
  EXPECT_EQ(to_compact_json(status),
            "{\"model_present\":true,\"model_valid\":true,\"runtime_present\":true,"
            "\"ready\":true,\"model_bytes\":343401688,"
            "\"message\":\"AI deepfake model is installed and verified.\"}");
  JsonWriter writer;
  // The largest uint64 value must appear as exact integer digits, with no rounding.
  ml::write_model_bytes(writer.begin_object(), 18446744073709551615ULL);
  EXPECT_EQ(writer.end_object().text(), "{\"model_bytes\":18446744073709551615}");
}

}  // namespace
