#include "platform/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/scratch_home.h"

namespace {

TEST(OutputFile, CreatesOrTruncatesAndWritesEveryPiece) {
  ScratchHome home;
  home.write("out.bin", "an older and longer content");
  auto file = platform::OutputFile::create(home.path("out.bin"));
  ASSERT_TRUE(file.has_value()) << file.error();
  ASSERT_TRUE(file->write("first "));
  ASSERT_TRUE(file->write(std::string(10000, 'z')));
  ASSERT_TRUE(file->sync());
  ASSERT_TRUE(file->close());
  EXPECT_EQ(home.read("out.bin"), "first " + std::string(10000, 'z'));
  EXPECT_EQ(file->write("after close"), Failure("Bad file descriptor (os error 9)"));
  EXPECT_EQ(file->sync(), Failure("Bad file descriptor (os error 9)"));
  EXPECT_EQ(file->close(), Failure("Bad file descriptor (os error 9)"));
}

TEST(OutputFile, ReportsTheSystemsDescription) {
  ScratchHome home;
  EXPECT_EQ(platform::OutputFile::create(home.path("missing/out.bin")).error(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(platform::delete_file(home.path("missing.bin")),
            Failure("No such file or directory (os error 2)"));
  EXPECT_EQ(platform::rename_replacing(home.path("missing.bin"), home.path("other.bin")),
            Failure("No such file or directory (os error 2)"));
}

TEST(OutputFile, RenamesOverAnExistingFileAndDeletes) {
  ScratchHome home;
  home.write("new.part", "new");
  home.write("target.bin", "old");
  ASSERT_TRUE(platform::rename_replacing(home.path("new.part"), home.path("target.bin")));
  EXPECT_EQ(home.read("target.bin"), "new");
  EXPECT_FALSE(std::filesystem::exists(home.path("new.part")));
  ASSERT_TRUE(platform::delete_file(home.path("target.bin")));
  EXPECT_FALSE(std::filesystem::exists(home.path("target.bin")));
}

}  // namespace
