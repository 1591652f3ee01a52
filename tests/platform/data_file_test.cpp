#include "platform/data_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/data_file_fixtures.h"
#include "support/temp_folder.h"

namespace {

TEST(ReadRegularFile, ReadsAFileUpToTheLimitAndRefusesOneByteMore) {
  TempFolder folder;
  std::string path = folder.write("data", "0123456789");
  EXPECT_EQ(platform::read_regular_file(path, 10), "0123456789");
  auto over = platform::read_regular_file(path, 9);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "File larger than 9 bytes");
}

TEST(ReadRegularFile, RefusesWhatIsNoRegularFileWithoutBlocking) {
  for (const UnreadableDataFile& kind : UnreadableDataFiles) {
    TempFolder folder;
    make_unreadable_data_file(kind, folder / "data");
    auto read = platform::read_regular_file(folder / "data", 64 * 1024 * 1024);
    ASSERT_FALSE(read) << kind.name;
    EXPECT_EQ(read.error(), kind.read_error) << kind.name;
  }
  TempFolder folder;
  EXPECT_EQ(platform::read_regular_file(folder.make_folder("sub"), 100).error(),
            "Not a regular file");
  EXPECT_EQ(platform::read_regular_file(folder / "missing", 100).error(),
            "No such file or directory (os error 2)");
}

TEST(KeepUnderNewName, GivesTheFileASecondNameButNeverTakesAnother) {
  TempFolder folder;
  std::string file = folder.write("history", "damaged");
  std::string taken = folder.write("copy-1", "an earlier copy");
  EXPECT_EQ(platform::keep_under_new_name(file, taken), false);
  EXPECT_EQ(platform::read_regular_file(taken, 100), "an earlier copy");
  EXPECT_EQ(platform::keep_under_new_name(file, folder / "copy-2"), true);
  EXPECT_EQ(platform::read_regular_file(folder / "copy-2", 100), "damaged");
  // The file keeps its own name until something replaces it.
  EXPECT_EQ(platform::read_regular_file(file, 100), "damaged");
  EXPECT_FALSE(platform::keep_under_new_name(folder / "missing", folder / "copy-3").has_value());
}

}  // namespace
