/*
 * Runs install_model_and_runtime end to end against one loopback HTTPS server shared by the suite.
 * The installer holds the ml folder, fetches and digest-checks the runtime archive, extracts the
 * library entry into libonnxruntime.so, then fetches the classifier and checks its size and
 * SHA-256 before it takes the final name. The fixture's sources() builds InstallSources whose
 * digests match what the server serves, so each test varies only the route or field it probes. The
 * server's request log shows which downloads happened, and the files left in each ScratchHome show
 * what was kept, replaced or deleted.
 */
#include "ml/model_installation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ml/deepfake_check.h"
#include "ml/download.h"
#include "platform/sha256.h"
#include "support/https_test_server.h"
#include "support/picture_files.h"
#include "support/scratch_home.h"
#include "support/temp_folder.h"
#include "support/test_archive.h"

namespace {

using Kind = TestArchiveEntry::Kind;

// Paths relative to the scratch home: the .part names are where downloads land before renaming,
// and ort_archive.tmp holds a downloaded archive until the library has been taken from it.
const std::string MlFolder = "data/Quorvane/ml";
const std::string ModelFile = MlFolder + "/deepfake_vit.onnx";
const std::string ModelTemp = MlFolder + "/deepfake_vit.part";
const std::string RuntimeFile = MlFolder + "/libonnxruntime.so";
const std::string ArchiveFile = MlFolder + "/ort_archive.tmp";
const std::string ArchiveTemp = MlFolder + "/ort_archive.part";

// The length is well above the 1000-byte short body, and a one-byte change keeps the same size, so
// size and digest failures can be told apart.
const std::string ModelBytes = std::string(4000, 'm') + "stand-in classifier";
const std::string LibraryBytes = std::string(20000, 'l') + "stand-in library";
// The one entry that must end up installed: a regular file under a folder whose last name
// component is the full versioned library name.
const std::string LibraryEntry = "onnxruntime-linux-x64-1.21.0/lib/libonnxruntime.so.1.21.0";

// Laid out like a release tarball: folders, two symbolic links with library-like names, the real
// library file and a README, in that order.
const std::vector<TestArchiveEntry> ReleaseLayout = {
    {"onnxruntime-linux-x64-1.21.0/", "", Kind::Folder},
    {"onnxruntime-linux-x64-1.21.0/lib/", "", Kind::Folder},
    {"onnxruntime-linux-x64-1.21.0/lib/libonnxruntime.so", "libonnxruntime.so.1",
     Kind::SymbolicLink},
    {"onnxruntime-linux-x64-1.21.0/lib/libonnxruntime.so.1", "libonnxruntime.so.1.21.0",
     Kind::SymbolicLink},
    {LibraryEntry, LibraryBytes},
    {"onnxruntime-linux-x64-1.21.0/README.md", "read me"},
};

// Hashes the whole file read in binary; a missing file reads as empty and hashes as such.
std::string file_sha256(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return platform::sha256_hex(std::string((std::istreambuf_iterator<char>(in)), {}));
}

class ModelInstallation : public ::testing::Test {
 protected:
  // Built once for the suite. short.onnx is 1000 bytes, and tampered.onnx differs from ModelBytes
  // only at index 10, so it keeps the expected size.
  static void SetUpTestSuite() {
    server_ = new HttpsTestServer();
    server_->serve_file("model.onnx", ModelBytes);
    server_->serve_file("short.onnx", std::string(1000, 'm'));
    std::string tampered = ModelBytes;
    tampered[10] = 'X';
    server_->serve_file("tampered.onnx", tampered);
    write_test_archive(server_->file_path("runtime.tgz"), TestArchiveForm::TarGz, ReleaseLayout);
    write_test_archive(server_->file_path("runtime.zip"), TestArchiveForm::Zip, ReleaseLayout);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // The server outlives each test, so its request log is cleared before every one.
  void SetUp() override { server_->forget_requests(); }

  // Sources that point at the loopback server and expect what it serves.
  ml::InstallSources sources(const std::string& archive_route = "/files/runtime.tgz",
                             const std::string& model_route = "/files/model.onnx") const {
    // The archive's digest comes from the served file named by the route's last segment, e.g.
    // runtime.tgz from /files/runtime.tgz. For routes with no such file, such as /status/404, the
    // digest is left empty.
    std::string archive_name = archive_route.substr(archive_route.rfind('/') + 1);
    std::string archive_digest = std::filesystem::exists(server_->file_path(archive_name))
                                     ? file_sha256(server_->file_path(archive_name))
                                     : "";
    // The classifier's expected digest and size always describe ModelBytes, whatever the model
    // route, so any route serving other bytes fails verification.
    return {server_->url(archive_route),
            archive_digest,
            server_->url(model_route),
            {platform::sha256_hex(ModelBytes), ModelBytes.size()},
            server_->client_options()};
  }

  // A release-like archive of other entries, served as NAME.
  static void serve_archive(const std::string& name, TestArchiveForm form,
                            const std::vector<TestArchiveEntry>& entries) {
    write_test_archive(server_->file_path(name), form, entries);
  }

  bool exists(const std::string& relative) const {
    return std::filesystem::exists(home_.path(relative));
  }

  // The library's content is never checked, only its presence, so any bytes count as an installed
  // library.
  void install_verified_files() const {
    home_.write(ModelFile, ModelBytes);
    home_.write(RuntimeFile, "an installed library");
  }

  static void expect_ready(const Result<ml::ModelStatus>& status) {
    ASSERT_TRUE(status.has_value()) << status.error();
    EXPECT_TRUE(status->ready);
    EXPECT_TRUE(status->model_valid);
    EXPECT_EQ(status->model_bytes, ModelBytes.size());
    EXPECT_EQ(status->message, ml::VerifiedText);
  }

  static HttpsTestServer* server_;
  ScratchHome home_;
};

HttpsTestServer* ModelInstallation::server_ = nullptr;

TEST_F(ModelInstallation, DownloadsNothingWhenBothFilesAreInstalled) {
  install_verified_files();
  // With both files in place and the classifier verifying, nothing is fetched and both files stay
  // byte for byte.
  expect_ready(ml::install_model_and_runtime(sources()));
  EXPECT_TRUE(server_->requests().empty());
  EXPECT_EQ(home_.read(ModelFile), ModelBytes);
  EXPECT_EQ(home_.read(RuntimeFile), "an installed library");
}

TEST_F(ModelInstallation, InstallsBothIntoAFreshHome) {
  expect_ready(ml::install_model_and_runtime(sources()));
  // The archive is requested before the classifier.
  EXPECT_EQ(server_->requests(),
            (std::vector<std::string>{"/files/runtime.tgz", "/files/model.onnx"}));
  EXPECT_EQ(home_.read(RuntimeFile), LibraryBytes);
  EXPECT_EQ(home_.read(ModelFile), ModelBytes);
  // The finished archive and both partial downloads are gone after success.
  for (const auto& gone : {ArchiveFile, ArchiveTemp, ModelTemp}) EXPECT_FALSE(exists(gone)) << gone;
}

TEST_F(ModelInstallation, DownloadsOnlyWhatIsMissing) {
  struct Case {
    const char* name;
    bool library_present;
    std::string model_present;  // empty: no classifier file
    std::vector<std::string> requests;
  };
  // A present library is kept whatever it holds, while a classifier that fails verification, here
  // one byte too long, is fetched again.
  const std::vector<Case> cases = {
      {"library only", true, "", {"/files/model.onnx"}},
      {"library and a corrupted classifier", true, ModelBytes + "x", {"/files/model.onnx"}},
      {"verified classifier only", false, ModelBytes, {"/files/runtime.tgz"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchHome home;
    // Each case has its own home, but the shared log must be cleared by hand within one test.
    server_->forget_requests();
    if (c.library_present) home.write(RuntimeFile, "an installed library");
    if (!c.model_present.empty()) home.write(ModelFile, c.model_present);
    expect_ready(ml::install_model_and_runtime(sources()));
    EXPECT_EQ(server_->requests(), c.requests);
    EXPECT_EQ(home.read(ModelFile), ModelBytes);
    EXPECT_EQ(home.read(RuntimeFile), c.library_present ? "an installed library" : LibraryBytes);
  }
}

TEST_F(ModelInstallation, RunningTwiceDownloadsNothingTheSecondTime) {
  expect_ready(ml::install_model_and_runtime(sources()));
  server_->forget_requests();
  expect_ready(ml::install_model_and_runtime(sources()));
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(ModelInstallation, AcceptsAGzipEncodedClassifierAndAZipArchive) {
  // The /gzip route sends the classifier compressed in transit, and the zip archive must yield the
  // same library as the tarball.
  expect_ready(ml::install_model_and_runtime(sources("/files/runtime.zip", "/gzip/model.onnx")));
  EXPECT_EQ(home_.read(RuntimeFile), LibraryBytes);
  EXPECT_EQ(home_.read(ModelFile), ModelBytes);
}

TEST_F(ModelInstallation, DeletesACorruptedClassifierBeforeAFailingDownload) {
  home_.write(RuntimeFile, "an installed library");
  home_.write(ModelFile, "corrupted classifier");
  std::string url = server_->url("/status/404");
  // The corrupted classifier is removed before the download is tried, so a refused download leaves
  // neither it nor a partial file.
  auto status = ml::install_model_and_runtime(sources("/files/runtime.tgz", "/status/404"));
  EXPECT_EQ(status, Failure("Download request failed for " + url +
                            ": The requested URL returned error: 404"));
  EXPECT_FALSE(exists(ModelFile));
  EXPECT_FALSE(exists(ModelTemp));
}

TEST_F(ModelInstallation, FailsADownloadWithTheTextOfTheStep) {
  struct Case {
    std::string archive_route;
    std::string model_route;
    std::string text_start;  // {url} stands for the failing URL
  };
  // A 404, an empty 204 success, six redirects against a limit of five, and a redirect to plain
  // HTTP, each tried first on the archive and then on the classifier.
  const std::vector<Case> cases = {
      {"/status/404", "/files/model.onnx",
       "Download request failed for {url}: The requested URL returned error: 404"},
      {"/status/204", "/files/model.onnx", "HTTP 204 for {url}"},
      {"/redirect/6/files/runtime.tgz", "/files/model.onnx",
       "Download request failed for {url}: Maximum (5) redirects followed"},
      {"/to-http/files/runtime.tgz", "/files/model.onnx", "Download request failed for {url}: "},
      {"/files/runtime.tgz", "/status/204", "HTTP 204 for {url}"},
      {"/files/runtime.tgz", "/redirect/6/files/model.onnx",
       "Download request failed for {url}: Maximum (5) redirects followed"},
      {"/files/runtime.tgz", "/to-http/files/model.onnx", "Download request failed for {url}: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive_route + " " + c.model_route);
    ScratchHome home;
    auto given = sources(c.archive_route, c.model_route);
    // Only the good archive route lets the archive succeed, so that choice alone decides whose URL
    // the text names.
    bool archive_fails = c.archive_route != "/files/runtime.tgz";
    std::string url = archive_fails ? given.runtime_archive_url : given.model_url;
    auto status = ml::install_model_and_runtime(given);
    ASSERT_FALSE(status.has_value());
    std::string expected = c.text_start;
    // 5 is the length of "{url}".
    expected.replace(expected.find("{url}"), 5, url);
    EXPECT_TRUE(status.error().starts_with(expected)) << status.error();
    // A message ending in ": " would mean the underlying description was empty.
    EXPECT_FALSE(status.error().ends_with(": "));
    for (const auto& never : {ArchiveFile, ArchiveTemp, ModelFile, ModelTemp}) {
      EXPECT_FALSE(std::filesystem::exists(home.path(never))) << never;
    }
    // A failed classifier download keeps the library already extracted; a failed archive leaves
    // none.
    EXPECT_EQ(std::filesystem::exists(home.path(RuntimeFile)), !archive_fails);
  }
}

TEST_F(ModelInstallation, RejectsAClassifierOfTheWrongSizeOrDigestAndKeepsNothing) {
  struct Case {
    std::string model_route;
    std::string text;
  };
  // The short body fails the size check first, e.g. 1000 against 4019; the tampered body has the
  // right size, so only the digest catches it.
  const std::vector<Case> cases = {
      {"/files/short.onnx", "Downloaded model size mismatch (1000 != " +
                                std::to_string(ModelBytes.size()) + " bytes); aborting."},
      {"/files/tampered.onnx",
       "Model SHA-256 verification failed — refusing to install (possible tampering)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model_route);
    ScratchHome home;
    home.write(RuntimeFile, "an installed library");
    auto status = ml::install_model_and_runtime(sources("/files/runtime.tgz", c.model_route));
    EXPECT_EQ(status, Failure(c.text));
    EXPECT_FALSE(std::filesystem::exists(home.path(ModelFile)));
    EXPECT_FALSE(std::filesystem::exists(home.path(ModelTemp)));
  }
}

TEST_F(ModelInstallation, DeletesAnArchiveThatFailsItsDigest) {
  auto given = sources();
  // The archive's digest is set for other bytes, so it must be deleted unextracted and the
  // classifier never requested.
  given.expected_runtime_archive_sha256 = platform::sha256_hex("another archive");
  auto status = ml::install_model_and_runtime(given);
  EXPECT_EQ(status, Failure(std::string(ml::RuntimeArchiveDigestText)));
  for (const auto& gone : {ArchiveFile, ArchiveTemp, RuntimeFile}) EXPECT_FALSE(exists(gone));
  EXPECT_EQ(server_->requests(), std::vector<std::string>{"/files/runtime.tgz"});
}

TEST_F(ModelInstallation, ExtractsTheFirstRegularFileNamedLikeTheLibrary) {
  struct Case {
    const char* name;
    TestArchiveForm form;
    std::vector<TestArchiveEntry> entries;
    std::string library;
    std::optional<ZipEntryDamage> first_entry_damage = {};
  };
  // The first regular entry whose last component is exactly the library name wins, in archive
  // order. Symbolic links, hard links, folders, differently cased names and names with extra or
  // missing suffixes are skipped. Names that climb out or are absolute only select an entry, and a
  // damaged zip entry before the library is never read.
  const std::vector<Case> cases = {
      {"a/ before b/",
       TestArchiveForm::TarGz,
       {{"a/libonnxruntime.so.1.21.0", "from a"}, {"b/libonnxruntime.so.1.21.0", "from b"}},
       "from a"},
      {"a/ before b/ in a zip",
       TestArchiveForm::Zip,
       {{"a/libonnxruntime.so.1.21.0", "from a"}, {"b/libonnxruntime.so.1.21.0", "from b"}},
       "from a"},
      {"links, folders and near names skipped",
       TestArchiveForm::TarGz,
       {{"x/libonnxruntime.so.1.21.0", "libonnxruntime.so", Kind::SymbolicLink},
        {"y/libonnxruntime.so.1.21.0/", "", Kind::Folder},
        {"x/LIBONNXRUNTIME.SO.1.21.0", "capitals"},
        {"x/libonnxruntime.so.1.21.0.sig", "signature"},
        {"x/libonnxruntime.so.1.21", "older"},
        {"z/libonnxruntime.so.1.21.0", "the library"}},
       "the library"},
      {"hard links skipped",
       TestArchiveForm::TarGz,
       {{"pkg/README", "read me"},
        {"x/libonnxruntime.so.1.21.0", "pkg/README", Kind::HardLink},
        {"z/libonnxruntime.so.1.21.0", "the library"}},
       "the library"},
      {"a name that climbs out of the archive",
       TestArchiveForm::TarGz,
       {{"../../escaped/libonnxruntime.so.1.21.0", "climbing"}},
       "climbing"},
      {"an entry before it whose checksum is wrong, never read",
       TestArchiveForm::Zip,
       {{"pkg/notes.txt", "notes"}, {"z/libonnxruntime.so.1.21.0", "the library"}},
       "the library",
       ZipEntryDamage::WrongChecksum},
      {"an absolute name in a zip",
       TestArchiveForm::Zip,
       {{"/tmp/quorvane-escaped/libonnxruntime.so.1.21.0", "absolute"}},
       "absolute"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchHome home;
    // A verified classifier is already present, so only the case's archive is fetched.
    home.write(ModelFile, ModelBytes);
    serve_archive("case.archive", c.form, c.entries);
    if (c.first_entry_damage) {
      damage_first_zip_entry(server_->file_path("case.archive"), *c.first_entry_damage);
    }
    // sources() computes the digest of this case's archive, so the archive itself always verifies.
    expect_ready(ml::install_model_and_runtime(sources("/files/case.archive")));
    EXPECT_EQ(home.read(RuntimeFile), c.library);
    EXPECT_FALSE(std::filesystem::exists(home.path(ArchiveFile)));
    // An entry's name only selects it: nothing is written where the name points.
    std::vector<std::string> ml_files;
    // Only the two final files may remain in the ml folder, whatever the entry's name pointed at.
    for (const auto& file : std::filesystem::directory_iterator(home.path(MlFolder))) {
      ml_files.push_back(file.path().filename().string());
    }
    std::sort(ml_files.begin(), ml_files.end());
    EXPECT_EQ(ml_files, (std::vector<std::string>{"deepfake_vit.onnx", "libonnxruntime.so"}));
    EXPECT_FALSE(std::filesystem::exists(home.path(MlFolder + "/../../escaped")));
    EXPECT_FALSE(std::filesystem::exists("/tmp/quorvane-escaped"));
  }
}

TEST_F(ModelInstallation, KeepsTheArchiveWhenTheLibraryCannotBeTakenFromIt) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    std::string text_start;
  };
  // A library entry at the archive's top level, without a folder, is not taken.
  const std::vector<Case> cases = {
      {"no library entry",
       [](const std::string& path) {
         write_test_archive(path, TestArchiveForm::TarGz,
                            {{"pkg/LIBONNXRUNTIME.SO.1.21.0", "capitals"},
                             {"pkg/libonnxruntime.so.1.21.0.sig", "signature"},
                             {"libonnxruntime.so.1.21.0", "at the top, without a folder"}});
       },
       "onnxruntime library not found in archive"},
      {"no entries at all",
       [](const std::string& path) { write_test_archive(path, TestArchiveForm::Zip, {}); },
       "onnxruntime library not found in archive"},
      {"an encrypted entry before the library",
       [](const std::string& path) {
         write_test_archive(path, TestArchiveForm::Zip,
                            {{"pkg/secret.txt", "hidden"}, {LibraryEntry, LibraryBytes}});
         damage_first_zip_entry(path, ZipEntryDamage::EncryptedFlag);
       },
       "Zip entry: Encrypted entry is not supported: pkg/secret.txt"},
      {"an unsupported compression method before the library",
       [](const std::string& path) {
         write_test_archive(path, TestArchiveForm::StoredZip,
                            {{"pkg/odd.txt", "odd"}, {LibraryEntry, LibraryBytes}});
         damage_first_zip_entry(path, ZipEntryDamage::UnknownCompressionMethod);
       },
       "Zip entry: Unsupported ZIP compression method"},
      {"not an archive",
       [](const std::string& path) { std::ofstream(path) << std::string(3000, 'n'); },
       "Bad zip archive: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchHome home;
    c.make(server_->file_path("bad.archive"));
    auto status = ml::install_model_and_runtime(sources("/files/bad.archive"));
    ASSERT_FALSE(status.has_value());
    EXPECT_TRUE(status.error().starts_with(c.text_start)) << status.error();
    EXPECT_FALSE(status.error().ends_with(": "));
    // On any extraction failure the downloaded archive stays at ort_archive.tmp, byte for byte as
    // served, and the classifier is never installed.
    EXPECT_EQ(file_sha256(home.path(ArchiveFile)), file_sha256(server_->file_path("bad.archive")));
    EXPECT_FALSE(std::filesystem::exists(home.path(RuntimeFile)));
    EXPECT_FALSE(std::filesystem::exists(home.path(ModelFile)));
  }
}

TEST_F(ModelInstallation, FailsWithTheBareDescriptionWhenTheLibraryCannotBeWritten) {
  // A folder in the library's place counts as no library, and cannot be written over.
  std::filesystem::create_directories(home_.path(RuntimeFile + "/inside"));
  auto status = ml::install_model_and_runtime(sources());
  EXPECT_EQ(status, Failure("Is a directory (os error 21)"));
  EXPECT_TRUE(exists(ArchiveFile));
  EXPECT_FALSE(exists(ModelFile));
}

TEST_F(ModelInstallation, FailsWithTheReadersDescriptionWhenTheLibraryEntryIsDamaged) {
  std::string path = server_->file_path("damaged.zip");
  write_test_archive(path, TestArchiveForm::StoredZip, {{LibraryEntry, LibraryBytes}});
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // One byte of the stored library data changes, from 's' to 'S'; a stored entry keeps its text
  // findable, and the size is unchanged but the checksum no longer matches.
  bytes[bytes.find("stand-in library")] = 'S';
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

  auto status = ml::install_model_and_runtime(sources("/files/damaged.zip"));
  ASSERT_FALSE(status.has_value());
  // The reader's own description comes through, without the "Zip entry: " prefix used for entries
  // refused before reading.
  EXPECT_FALSE(status.error().starts_with("Zip entry: ")) << status.error();
  EXPECT_FALSE(status.error().empty());
  EXPECT_TRUE(exists(ArchiveFile));
  // The partly written library stays and counts as present next time.
  EXPECT_TRUE(exists(RuntimeFile));
}

TEST_F(ModelInstallation, ReportsAWrongChecksumOfASmallLibraryWithoutAPrefix) {
  // Small enough that its one block of data also carries the checksum test.
  std::string path = server_->file_path("wrong_checksum.zip");
  // The whole small library has already been written when the checksum fails, so it stays in
  // place.
  write_test_archive(path, TestArchiveForm::Zip, {{LibraryEntry, "a small library"}});
  damage_first_zip_entry(path, ZipEntryDamage::WrongChecksum);
  auto status = ml::install_model_and_runtime(sources("/files/wrong_checksum.zip"));
  ASSERT_FALSE(status.has_value());
  EXPECT_TRUE(status.error().starts_with("ZIP bad CRC")) << status.error();
  EXPECT_TRUE(exists(ArchiveFile));
  EXPECT_EQ(home_.read(RuntimeFile), "a small library");
}

TEST_F(ModelInstallation, ReplacesALeftoverArchiveAndPartialDownloads) {
  // Leftovers from an earlier run are overwritten or removed rather than blocking the install.
  home_.write(ArchiveFile, "an archive left by an earlier failure");
  home_.write(ArchiveTemp, "a broken archive download");
  home_.write(ModelTemp, "a broken classifier download");
  expect_ready(ml::install_model_and_runtime(sources()));
  EXPECT_EQ(home_.read(RuntimeFile), LibraryBytes);
  for (const auto& gone : {ArchiveFile, ArchiveTemp, ModelTemp}) EXPECT_FALSE(exists(gone)) << gone;
}

// Each file is made, renamed and deleted at its own name in the ml folder, never through a link
// that stands there (the user's own included): what such a link leads to stays as it was, and a
// link that leads nowhere leads to no new file.
TEST_F(ModelInstallation, WritesNothingThroughALinkAtOneOfItsNames) {
  struct Case {
    std::string name;        // in the ml folder
    std::string target;      // in the folder "elsewhere", which holds "kept"
    bool library_installed;  // so that only the classifier is downloaded
    std::string error;       // empty: installed
  };
  // The description the OS gives when a file is opened at a link while links are refused.
  const std::string loop = "Too many levels of symbolic links (os error 40)";
  // Links at the two partial-download names and at the library name make the step fail. Links at
  // the archive and classifier names are replaced by the real file, with nothing written through
  // them.
  const std::vector<Case> cases = {
      {"ort_archive.part", "kept", false, "Create temp failed: " + loop},
      {"deepfake_vit.part", "kept", true, "Create temp failed: " + loop},
      {"libonnxruntime.so", "new.so", false, loop},
      {"ort_archive.tmp", "kept", false, ""},
      {"deepfake_vit.onnx", "new.onnx", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchHome home;
    home.write("elsewhere/kept", "kept");
    std::filesystem::create_directories(home.path(MlFolder));
    // For new.so and new.onnx the target does not exist, so the link leads nowhere.
    std::filesystem::create_symlink(home.path("elsewhere/" + c.target),
                                    home.path(MlFolder + "/" + c.name));
    if (c.library_installed) home.write(RuntimeFile, "an installed library");
    auto status = ml::install_model_and_runtime(sources());
    if (c.error.empty()) {
      expect_ready(status);
      EXPECT_FALSE(std::filesystem::is_symlink(home.path(MlFolder + "/" + c.name)));
    } else {
      EXPECT_EQ(status, Failure(c.error));
    }
    // Whatever the case, the linked-to folder keeps only its one file, unchanged.
    EXPECT_EQ(home.read("elsewhere/kept"), "kept");
    EXPECT_EQ(folder_names(home.path("elsewhere")), std::vector<std::string>{"kept"});
  }
}

// The folder is held open from the start: the downloads end in it, also when its path has been
// given to another folder meanwhile, and the status then speaks of the folder now at the path.
TEST_F(ModelInstallation, FinishesInTheFolderItHeldWhenItsPathIsTakenMeanwhile) {
  home_.write(RuntimeFile, "an installed library");
  const std::string folder = home_.path(MlFolder);
  // Waits for the classifier's partial file, at most 30 seconds, then renames the ml folder away
  // and puts an empty folder at its path.
  std::thread mover([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The temporary file appears once the download has begun, while the server pauses.
    while (!std::filesystem::exists(home_.path(ModelTemp)) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::filesystem::rename(folder, folder + ".moved");
    std::filesystem::create_directories(folder);
  });
  // The /slow route pauses mid-body, which gives the mover time to act while the download is open.
  auto status = ml::install_model_and_runtime(sources("/files/runtime.tgz", "/slow/model.onnx"));
  mover.join();
  ASSERT_TRUE(status.has_value()) << status.error();
  // The status is read at the path, which now holds the new empty folder, so it reports no
  // classifier even though the install succeeded.
  EXPECT_FALSE(status->model_present);
  EXPECT_EQ(home_.read(MlFolder + ".moved/deepfake_vit.onnx"), ModelBytes);
  EXPECT_EQ(folder_names(folder + ".moved"),
            (std::vector<std::string>{"deepfake_vit.onnx", "libonnxruntime.so"}));
  EXPECT_TRUE(folder_names(folder).empty());
}

TEST_F(ModelInstallation, ReportsAnUnavailableMlFolder) {
  // A file at the product folder's place fails the folder step before any request is made.
  home_.write("data/Quorvane", "a file where the folder belongs");
  auto status = ml::install_model_and_runtime(sources());
  ASSERT_FALSE(status.has_value());
  EXPECT_TRUE(status.error().starts_with("Failed to create ML dir: ")) << status.error();
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(ModelInstallation, RefusesAtOnceWhenTheBuildCarriesNoClassifierDigest) {
  auto given = sources();
  // Without a classifier digest the installer refuses before any request and before any archive
  // file is made.
  given.model.sha256.clear();
  EXPECT_EQ(ml::install_model_and_runtime(given), Failure(std::string(ml::NoModelDigestText)));
  EXPECT_TRUE(server_->requests().empty());
  EXPECT_FALSE(exists(MlFolder + "/ort_archive.tmp"));
}

TEST_F(ModelInstallation, PointsTheBuildsSourcesAtItsHosts) {
  // The fields are runtime host, archive digest, classifier host and user agent, then the
  // classifier's digest and size; the hosts are put into fixed HTTPS paths.
  auto built = ml::build_install_sources(
      {"runtime.example", "archive digest", "model.example", "Quorvane/0.9.0"},
      {"model digest", 1234});
  EXPECT_EQ(built.runtime_archive_url,
            "https://runtime.example/microsoft/onnxruntime/releases/download/v1.21.0/"
            "onnxruntime-linux-x64-1.21.0.tgz");
  EXPECT_EQ(built.model_url,
            "https://model.example/onnx-community/Deep-Fake-Detector-v2-Model-ONNX/resolve/main/"
            "onnx/model.onnx");
  EXPECT_EQ(built.expected_runtime_archive_sha256, "archive digest");
  EXPECT_EQ(built.model.sha256, "model digest");
  EXPECT_EQ(built.model.size, 1234u);
  // No CA file is set, so the client's default trust store applies.
  EXPECT_TRUE(built.http.trusted_ca_file.empty());
  EXPECT_EQ(built.http.user_agent, "Quorvane/0.9.0");
}

// The installation as the set-up command runs it, with this process pointed at the loopback
// server in place of the build's sources: the status, or the failing step's text.
TEST_F(ModelInstallation, TheSourcesSetForThisProcessGiveTheStatusOrTheFailingStepsText) {
  struct Case {
    const char* name;
    std::string model_route;
    bool success;
    std::string body;
  };
  const std::string url = server_->url("/status/404");
  // What the build would install from: never reached while the test's sources are set.
  const ml::InstallSources unreachable = sources("/files/absent.tgz", "/files/absent.onnx");
  // In one home: the failed run leaves the library in place, the next one adds the classifier.
  const std::vector<Case> cases = {
      {"download refused", "/status/404", false,
       "Download request failed for " + url + ": The requested URL returned error: 404"},
      {"installed", "/files/model.onnx", true,
       R"({"model_present":true,"model_valid":true,"runtime_present":true,"ready":true,)"
       R"("model_bytes":)" +
           std::to_string(ModelBytes.size()) + R"(,"message":")" + std::string(ml::VerifiedText) +
           R"("})"},
  };
  for (const Case& c : cases) {
    // Sources set for the process take the place of the argument, and are cleared after each case
    // so that no later test sees them.
    ml::set_install_sources_for_this_process(sources("/files/runtime.tgz", c.model_route));
    auto installed = ml::install_model_and_runtime_for_this_process(unreachable);
    ml::set_install_sources_for_this_process(std::nullopt);
    EXPECT_EQ(installed.has_value(), c.success) << c.name;
    // A failed run shows its error text, and a successful one its status as compact JSON in field
    // order.
    EXPECT_EQ(installed ? to_compact_json(*installed) : installed.error(), c.body) << c.name;
  }
}

TEST_F(ModelInstallation, ThePhotoCheckLoadsTheLibraryItInstalled) {
  // A real runtime library, located by a build-time path, replaces the library entry's bytes so
  // that it can actually be loaded.
  std::ifstream library_file(QUORVANE_ONNXRUNTIME_LIBRARY, std::ios::binary);
  std::string library((std::istreambuf_iterator<char>(library_file)), {});
  ASSERT_FALSE(library.empty());
  std::vector<TestArchiveEntry> release = ReleaseLayout;
  for (auto& entry : release) {
    if (entry.name == LibraryEntry) entry.contents = library;
  }
  serve_archive("real_runtime.tgz", TestArchiveForm::TarGz, release);
  std::ifstream classifier_file(
      std::string(QUORVANE_SOURCE_DIR) + "/tests/fixtures/ml/red_blue_logits.onnx",
      std::ios::binary);
  std::string classifier((std::istreambuf_iterator<char>(classifier_file)), {});
  server_->serve_file("classifier.onnx", classifier);
  auto given = sources("/files/real_runtime.tgz", "/files/classifier.onnx");
  // The classifier fixture's own digest and size replace the ModelBytes ones.
  given.model = {platform::sha256_hex(classifier), classifier.size()};

  auto status = ml::install_model_and_runtime(given);
  ASSERT_TRUE(status.has_value()) << status.error();
  EXPECT_TRUE(status->ready);
  EXPECT_EQ(home_.read(RuntimeFile), library);

  std::string photo = home_.path("red.png");
  // A 64 by 64 picture that is pure red in every pixel.
  home_.write("red.png", encode_png(make_picture(64, 64, [](std::size_t, std::size_t) {
                return std::array<std::uint8_t, 3>{255, 0, 0};
              })));
  // The check loads the library and classifier just installed and verifies the classifier against
  // the same digest and size.
  auto result = ml::analyze_deepfake(photo, given.model);
  for (const auto& signal : result.signals)
    EXPECT_EQ(signal.find("inference failed"), std::string::npos) << signal;
  EXPECT_TRUE(result.ml_used);
  ASSERT_TRUE(result.fake_probability.has_value());
  EXPECT_GT(*result.fake_probability, 0.9f);  // the stand-in classifier calls red pictures fake
}

}  // namespace
