/*
 * Tests picking the runtime library out of an archive and copying it into a held data folder. The
 * name check is a pure predicate over an entry's path and kind. Extraction takes a folder that is
 * already held and an archive that is already open. It writes the named library file inside that
 * folder and removes the archive from it by name.
 */
#include "ml/runtime_extraction.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/data_file.h"
#include "platform/read_only_file.h"
#include "support/scratch_home.h"
#include "support/test_archive.h"

namespace {

// Each case pairs an entry path and its kind with the expected answer. A match needs a regular
// file, at least one folder part before the name (even a lone leading slash), and the exact
// versioned name in the same case with nothing after it.
TEST(RuntimeLibraryEntry, MatchesOnlyARegularFileEndingInTheLibrarysFullName) {
  struct Case {
    std::string name;
    bool is_regular_file;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"onnxruntime-linux-x64-1.21.0/lib/libonnxruntime.so.1.21.0", true, true},
      {"a/b/c/libonnxruntime.so.1.21.0", true, true},
      {"/libonnxruntime.so.1.21.0", true, true},
      {"libonnxruntime.so.1.21.0", true, false},  // no folder before the name
      {"lib/libonnxruntime.so.1.21.0", false, false},
      {"lib/LIBONNXRUNTIME.SO.1.21.0", true, false},
      {"lib/libonnxruntime.so.1.21.0.sig", true, false},
      {"lib/libonnxruntime.so.1", true, false},
      {"lib/libonnxruntime.so", true, false},
      {"lib/onnxruntime.dll", true, false},
      {"", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ml::is_runtime_library_entry(c.name, c.is_regular_file), c.matches) << c.name;
  }
}

// The archive is read from its start through a descriptor of its own, which a FIFO cannot give.
TEST(ExtractRuntimeLibrary, ReportsAnArchiveThatCannotBeReadFromItsStart) {
  ScratchHome home;
  auto folder = platform::hold_data_folder(home.root());
  ASSERT_TRUE(folder) << folder.error();
  // A FIFO opens as a readable file but cannot be sought. Extraction therefore fails before
  // writing anything and leaves the FIFO where it is.
  ASSERT_EQ(::mkfifo(home.path("archive.tmp").c_str(), 0600), 0);
  auto archive = platform::ReadOnlyFile::open(home.path("archive.tmp"));
  ASSERT_TRUE(archive) << archive.error();
  EXPECT_EQ(ml::extract_runtime_library(*folder, *archive, "archive.tmp", "lib.so"),
            Failure("Open archive: Illegal seek (os error 29)"));
  EXPECT_FALSE(std::filesystem::exists(home.path("lib.so")));
  EXPECT_TRUE(std::filesystem::is_fifo(home.path("archive.tmp")));
}

TEST(ExtractRuntimeLibrary, CopiesTheEntryInPiecesAndDeletesTheArchive) {
  ScratchHome home;
  // Larger than one piece and not a multiple of it.
  std::string library(3 * ml::ExtractionPieceBytes + 123, '\0');
  // Multiplying by 7 gives a byte pattern that changes at every offset, so a piece copied to the
  // wrong place would change the result.
  for (std::size_t i = 0; i < library.size(); ++i) library[i] = static_cast<char>(i * 7);
  std::filesystem::create_directories(home.path("ml"));
  write_test_archive(home.path("ml/archive.tmp"), TestArchiveForm::TarGz,
                     {{"pkg/lib/libonnxruntime.so.1.21.0", library}});
  auto folder = platform::hold_data_folder(home.path("ml"));
  ASSERT_TRUE(folder) << folder.error();
  auto archive = platform::ReadOnlyFile::open(home.path("ml/archive.tmp"));
  ASSERT_TRUE(archive) << archive.error();
  // In the folder held, whatever its path names by then.
  std::filesystem::rename(home.path("ml"), home.path("moved"));
  // The library lands under the folder's new name, although the path given when the folder was
  // held no longer exists.
  ASSERT_TRUE(ml::extract_runtime_library(*folder, *archive, "archive.tmp", "lib.so"));
  EXPECT_EQ(home.read("moved/lib.so"), library);
  EXPECT_FALSE(std::filesystem::exists(home.path("moved/archive.tmp")));
}

}  // namespace
