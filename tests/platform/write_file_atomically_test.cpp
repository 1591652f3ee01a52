#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/temp_folder.h"

namespace {

std::string contents_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(WriteFileAtomically, ReplacesTheFileWholeAndLeavesNoTemporaryBehind) {
  TempFolder folder;
  const std::string target = folder / "prefs.json";
  for (const std::string& contents :
       std::vector<std::string>{"first", "", std::string(200000, 'x')}) {
    ASSERT_TRUE(platform::write_file_atomically(target, contents));
    EXPECT_EQ(contents_of(target), contents);
    EXPECT_EQ(folder_names(folder.path()), std::vector<std::string>{"prefs.json"});
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
  }
}

TEST(WriteFileAtomically, ReportsAFailureAndKeepsWhatWasThere) {
  TempFolder folder;
  const std::string kept = folder.write("kept/history.json", "old");
  folder.make_folder("kept/history.json.d/inside");
  struct Case {
    const char* name;
    std::string target;
    int error;
  };
  const Case cases[] = {
      {"missing folder", folder / "absent/history.json", ENOENT},
      {"a folder in the way", folder / "kept/history.json.d", EISDIR},
  };
  for (const auto& c : cases) {
    auto written = platform::write_file_atomically(c.target, "new");
    ASSERT_FALSE(written) << c.name;
    EXPECT_EQ(written.error(), platform::os_error_text(c.error)) << c.name;
  }
  EXPECT_EQ(contents_of(kept), "old");
  EXPECT_EQ(folder_names(folder / "kept").size(), 2u);  // history.json and the folder only
}

}  // namespace
