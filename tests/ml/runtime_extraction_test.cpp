#include "ml/runtime_extraction.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_home.h"
#include "support/test_archive.h"

namespace {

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

TEST(ExtractRuntimeLibrary, NamesTheArchiveFileThatCannotBeOpened) {
  ScratchHome home;
  EXPECT_EQ(ml::extract_runtime_library(home.path("missing.tmp"), home.path("lib.so")),
            Failure("Open archive: No such file or directory (os error 2)"));
  EXPECT_FALSE(std::filesystem::exists(home.path("lib.so")));
}

TEST(ExtractRuntimeLibrary, CopiesTheEntryInPiecesAndDeletesTheArchive) {
  ScratchHome home;
  // Larger than one piece and not a multiple of it.
  std::string library(3 * ml::ExtractionPieceBytes + 123, '\0');
  for (std::size_t i = 0; i < library.size(); ++i) library[i] = static_cast<char>(i * 7);
  write_test_archive(home.path("archive.tmp"), TestArchiveForm::TarGz,
                     {{"pkg/lib/libonnxruntime.so.1.21.0", library}});
  ASSERT_TRUE(ml::extract_runtime_library(home.path("archive.tmp"), home.path("lib.so")));
  EXPECT_EQ(home.read("lib.so"), library);
  EXPECT_FALSE(std::filesystem::exists(home.path("archive.tmp")));
}

}  // namespace
