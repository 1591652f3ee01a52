#include "platform/path_names.h"

#include <gtest/gtest.h>

namespace {

TEST(PathNames, LowersTheTextAfterTheFileNamesLastDot) {
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {"/a/photo.JPEG", "jpeg"},
      {"/a/archive.tar.gz", "gz"},
      {"/a.b/readme", ""},
      {"/a/.png", ""},
      {"/a/..", ""},
      {"/a/name.", ""},
      {"/a/\xff.pdf", "pdf"},
      {"/a/x.\xff", ""},
      {"relative.Exe", "exe"},
      {"/a/file.ÄÖ", "äö"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::lowered_extension(c.path), c.expected) << c.path;
}

TEST(PathNames, SplitsAPathAtItsLastSlash) {
  struct Case {
    std::string path;
    std::string folder;
    std::string name;
  };
  const Case cases[] = {
      {"/home/u/.local/share/Quorvane/history.json", "/home/u/.local/share/Quorvane",
       "history.json"},
      {"./prefs.json", ".", "prefs.json"},
      {"prefs.json", ".", "prefs.json"},
      {"/prefs.json", "/", "prefs.json"},
      {"relative/folder/", "relative/folder", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::parent_folder(c.path), c.folder) << c.path;
    EXPECT_EQ(platform::file_name(c.path), c.name) << c.path;
  }
}

}  // namespace
