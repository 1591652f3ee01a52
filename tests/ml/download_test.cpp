/*
 * Tests download_temp_path, which names the partial file, and download_to_file, which fetches a
 * URL from a local HTTPS test server into that temporary file inside a held data folder and then
 * renames it onto the target. The fixture shares one server across the suite and gives each test a
 * fresh scratch home with its folder held open. The tests check that only the target receives the
 * decoded body and that each failing step reports its own prefix. They also check that the partial
 * file is left only when writing had begun, that the bytes received survive a broken body, and
 * that all file work stays in the held folder when its path is tampered with.
 */
#include "ml/download.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/data_file.h"
#include "support/https_test_server.h"
#include "support/scratch_home.h"

namespace {

TEST(DownloadTempPath, ReplacesTheExtensionOfTheFileNameWithPart) {
  struct Case {
    std::string target;
    std::string temp;
  };
  // Only the last extension of the file name is swapped: archive.tar.gz keeps .tar, dots in folder
  // names are ignored, and a name with no extension, or with only a leading dot, gets .part
  // appended.
  const std::vector<Case> cases = {
      {"/ml/ort_archive.tmp", "/ml/ort_archive.part"},
      {"/ml/deepfake_vit.onnx", "/ml/deepfake_vit.part"},
      {"/ml/archive.tar.gz", "/ml/archive.tar.part"},
      {"/ml/no_extension", "/ml/no_extension.part"},
      {"/ml/.hidden", "/ml/.hidden.part"},
      {"/folder.with.dots/name", "/folder.with.dots/name.part"},
      {"plain.bin", "plain.part"},
  };
  for (const auto& c : cases) EXPECT_EQ(ml::download_temp_path(c.target), c.temp) << c.target;
}

class DownloadToFile : public ::testing::Test {
 protected:
  // One server for the whole suite, created before the first test and deleted after the last;
  // serve_file publishes Body as body.bin for the routes used below.
  static void SetUpTestSuite() {
    server_ = new HttpsTestServer();
    server_->serve_file("body.bin", Body);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  bool exists(const std::string& path) const { return std::filesystem::exists(path); }

  // Downloads the route into download.onnx inside the held folder, using the client options the
  // test server supplies.
  Result<void> download(const std::string& route) const {
    return ml::download_to_file(server_->url(route), folder_, "download.onnx",
                                server_->client_options());
  }

  // Over 30 000 bytes with a distinct tail, so a copy missing its end compares unequal.
  static inline const std::string Body = std::string(30000, 'b') + "end of body";
  static HttpsTestServer* server_;
  ScratchHome home_;
  // Declared after home_ so that the scratch home exists before its root is held; members are
  // initialised in declaration order.
  platform::HeldFolder folder_ = platform::hold_data_folder(home_.root()).value();
  std::string target_ = home_.path("download.onnx");
  std::string temp_ = home_.path("download.part");
};

HttpsTestServer* DownloadToFile::server_ = nullptr;

TEST_F(DownloadToFile, WritesTheDecodedBodyToTheTargetOnly) {
  // Plain, gzip-encoded and five-times-redirected routes must all yield the same decoded Body.
  for (std::string path : {"/files/body.bin", "/gzip/body.bin", "/redirect/5/files/body.bin"}) {
    SCOPED_TRACE(path);
    home_.write("download.onnx", "an older file");
    // A stale target and a stale part file are written before every route; the download must
    // replace the target and leave no part file behind.
    home_.write("download.part", "left over from an earlier failure");
    auto downloaded = download(path);
    ASSERT_TRUE(downloaded.has_value()) << downloaded.error();
    EXPECT_EQ(home_.read("download.onnx"), Body);
    EXPECT_FALSE(exists(temp_));
  }
}

TEST_F(DownloadToFile, FailsWithTheTextOfTheStepAndLeavesWhatTheStepLeaves) {
  struct Case {
    std::string path;
    std::string text_start;  // {url} stands for the URL
    bool leaves_temp;
  };
  // Failures before any body is written leave no part file: a failed request, a 204 or 206 status,
  // or a redirect with an empty location. Failures while the body is being written leave it.
  const std::vector<Case> cases = {
      {"/status/404", "Download request failed for {url}: The requested URL returned error: 404",
       false},
      {"/status/204", "HTTP 204 for {url}", false},
      {"/status/206", "HTTP 206 for {url}", false},
      {"/empty-location/body.bin", "HTTP 302 for {url}", false},
      {"/redirect/6/files/body.bin", "Download request failed for {url}: Maximum (5) redirects",
       false},
      {"/to-http/files/body.bin", "Download request failed for {url}: ", false},
      {"/truncated/body.bin", "Download write failed: ", true},
      {"/bad-gzip", "Download write failed: ", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Removes the part file left by an earlier write failure, so each case's leaves_temp check
    // sees only its own outcome.
    std::filesystem::remove(temp_);
    std::string url = server_->url(c.path);
    auto downloaded = download(c.path);
    ASSERT_FALSE(downloaded.has_value());
    std::string expected = c.text_start;
    // Replaces the five-character {url} placeholder with the full URL.
    if (auto at = expected.find("{url}"); at != std::string::npos) expected.replace(at, 5, url);
    EXPECT_TRUE(downloaded.error().starts_with(expected)) << downloaded.error();
    // Each message must go on past its last colon, so no step reports an empty description.
    EXPECT_FALSE(downloaded.error().ends_with(": ")) << "a description follows";
    EXPECT_FALSE(exists(target_));
    EXPECT_EQ(exists(temp_), c.leaves_temp);
  }
}

TEST_F(DownloadToFile, KeepsTheBytesReceivedBeforeTheBodyBroke) {
  auto downloaded = download("/truncated/body.bin");
  ASSERT_FALSE(downloaded.has_value());
  // Every byte that arrived, also those still in the write buffer when the body broke.
  std::string kept = home_.read("download.part");
  EXPECT_EQ(kept.size(), Body.size());
  // Compared with EXPECT_TRUE, so a mismatch does not print both strings of over 30 000 bytes.
  EXPECT_TRUE(kept == Body);
}

TEST_F(DownloadToFile, ReportsFileSystemFailuresWithTheSystemsDescription) {
  // A non-empty folder at the target name makes the final rename fail with EISDIR; the error keeps
  // the system text and number, and the complete part file stays.
  std::filesystem::create_directories(home_.path("download.onnx/inside"));
  auto onto_folder = download("/files/body.bin");
  EXPECT_EQ(onto_folder, Failure("Rename failed: Is a directory (os error 21)"));
  std::string kept = home_.read("download.part");
  EXPECT_EQ(kept.size(), Body.size());
  EXPECT_TRUE(kept == Body);
}

// The temporary file is made, written and renamed in the folder held open: not through a link
// at its name, not by waiting for a reader of a FIFO there, and not wherever the folder's path
// leads by then.
TEST_F(DownloadToFile, WritesOnlyInTheFolderHeldOpen) {
  struct Case {
    const char* name;
    void (*place)(const ScratchHome& home);
    std::string error;  // empty: downloaded into the folder held
  };
  // Each case disturbs the held folder after it is held: a symlink or a FIFO at the part name, the
  // folder swapped for another, or the empty folder deleted, which gives ENOENT when the part file
  // is created.
  const Case cases[] = {
      {"a link at the temporary name",
       [](const ScratchHome& home) {
         // The link points outside the held folder; refusing to follow it gives ELOOP, and
         // kept.txt is never written.
         std::filesystem::create_symlink(home.path("elsewhere/kept.txt"),
                                         home.path("held/download.part"));
       },
       "Create temp failed: Too many levels of symbolic links (os error 40)"},
      {"a FIFO at the temporary name",
       [](const ScratchHome& home) {
         // Opening a FIFO for writing without blocking fails with ENXIO while no reader has it
         // open, which is the error expected instead of a hang.
         ASSERT_EQ(::mkfifo(home.path("held/download.part").c_str(), 0600), 0);
       },
       "Create temp failed: No such device or address (os error 6)"},
      {"the folder moved away and another put at its path",
       [](const ScratchHome& home) {
         // The held folder is renamed away and a new empty one is made at its path; the download
         // must land in moved/, the folder that is actually held.
         std::filesystem::rename(home.path("held"), home.path("moved"));
         std::filesystem::create_directories(home.path("held"));
       },
       ""},
      {"the folder deleted",
       [](const ScratchHome& home) { std::filesystem::remove(home.path("held")); },
       "Create temp failed: No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own home and held folder, because the placements damage them.
    ScratchHome home;
    home.write("elsewhere/kept.txt", "kept");
    std::filesystem::create_directories(home.path("held"));
    auto folder = platform::hold_data_folder(home.path("held"));
    ASSERT_TRUE(folder) << folder.error();
    c.place(home);
    auto downloaded = ml::download_to_file(server_->url("/files/body.bin"), *folder,
                                           "download.onnx", server_->client_options());
    if (c.error.empty()) {
      ASSERT_TRUE(downloaded) << downloaded.error();
      EXPECT_TRUE(home.read("moved/download.onnx") == Body);
      EXPECT_FALSE(std::filesystem::exists(home.path("held/download.onnx")));
    } else {
      EXPECT_EQ(downloaded, Failure(c.error));
    }
    // Whatever the outcome, nothing is written through to the file outside the held folder.
    EXPECT_EQ(home.read("elsewhere/kept.txt"), "kept");
  }
}

}  // namespace
