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

}  // namespace
