// The figures' sample files: every byte on the disk, or no file and the system's reason.
#include "sample_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/file_size_limit.h"
#include "support/scratch_home.h"

namespace {

// Bytes that differ from their neighbours, so that a piece written twice or left out shows.
std::string counting_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
  return bytes;
}

TEST(SampleFiles, WritesEveryByteInPlaceOfALongerFile) {
  ScratchHome home;
  home.write("sample.bin", std::string(5 << 20, 'x'));
  const std::string contents = counting_bytes(3 << 20);
  const Result<void> written = bench::write_sample_file(home.path("sample.bin"), contents);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(home.read("sample.bin"), contents);
}

TEST(SampleFiles, RemovesASampleCutShortAndSaysWhy) {
  ScratchHome home;
  const std::string path = home.path("sample.bin");
  Result<void> written;
  {
    // The first write stops at the limit; the one that goes on from there fails.
    const ScopedFileSizeLimit limit(1 << 20);
    written = bench::write_sample_file(path, counting_bytes(3 << 20));
  }
  EXPECT_EQ(written,
            Failure("cannot write the sample file " + path + ": File too large (os error 27)"));
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(SampleFiles, SaysWhyASampleCannotBeCreated) {
  ScratchHome home;
  const std::string path = home.path("missing/sample.bin");
  EXPECT_EQ(
      bench::write_sample_file(path, "sample"),
      Failure("cannot write the sample file " + path + ": No such file or directory (os error 2)"));
}

}  // namespace
