// The built quorvane-bench as a developer runs it: a figure that cannot be measured makes the
// run fail and says why on its line.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/child_process.h"
#include "support/file_size_limit.h"
#include "support/temp_folder.h"

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

platform::ChildOutput run_bench(const std::vector<std::string>& figures) {
  auto child = platform::ChildProcess::start(QUORVANE_BENCH_EXECUTABLE, figures);
  if (!child) throw std::runtime_error(child.error());
  auto output = child->collect();
  if (!output) throw std::runtime_error(output.error());
  return *output;
}

TEST(BenchProgram, FailsEveryWindowFigureWithoutADisplayAndSaysWhy) {
  ScopedEnvironment environment;
  environment.unset("DISPLAY");
  const std::vector<std::string> figures = {"startup_vs_bare_webkit", "window_rss_vs_bare_webkit",
                                            "frame_gap_during_scan_vs_idle",
                                            "live_guard_burst_1000_vs_idle_frame"};
  const platform::ChildOutput output = run_bench(figures);
  EXPECT_NE(output.exit_code, 0);
  for (const std::string& figure : figures) {
    EXPECT_THAT(output.standard_output,
                HasSubstr(figure + " failed: needs a display: run under xvfb-run -a\n"));
  }
  EXPECT_THAT(output.standard_output, Not(HasSubstr("ratio")));
}

TEST(BenchProgram, FailsAFigureNameItDoesNotKnow) {
  const platform::ChildOutput output = run_bench({"startup_vs_bare_webkt"});
  EXPECT_NE(output.exit_code, 0);
  EXPECT_EQ(output.standard_output,
            "startup_vs_bare_webkt failed: there is no figure of that name\n");
}

// Each of these figures writes a sample larger than its limit before it measures anything.
TEST(BenchProgram, FailsAFigureWhoseSampleFileCannotBeWrittenWholeAndLeavesNoneOfIt) {
  TempFolder temporary;
  ScopedEnvironment environment;
  environment.set("TMPDIR", temporary.path());
  struct Case {
    std::string figure;
    rlim_t file_size_limit;
    std::string reason_start;  // the system's text for EFBIG follows
  };
  const std::string sample_file = "cannot write the sample file " + temporary.path() + "/";
  const std::vector<Case> cases = {
      {"analyse_file_5mib_vs_sha256", 2 << 20, sample_file},
      {"file_digest_vs_in_memory_sha256", 2 << 20, sample_file},
      // Its folder holds files of 1 MiB.
      {"scan_folder_200_vs_parallel_sha256", 512 << 10, sample_file},
      // The photo's JPEG takes about 750 KB.
      {"load_image_tensor_12mp_vs_streaming_decode", 256 << 10, "cannot write the photo: "},
      // Its history lies in a scratch home of its own.
      {"history_read_300k_vs_parse", 2 << 20, "cannot write the sample file /"},
      // Its large file is the first it writes into the folder Live Guard watches.
      {"live_guard_threat_after_unchanged_closes_vs_alone", 2 << 20, sample_file},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.figure);
    const platform::ChildOutput output = [&] {
      const ScopedFileSizeLimit limit(row.file_size_limit);
      return run_bench({row.figure});
    }();
    EXPECT_NE(output.exit_code, 0);
    EXPECT_THAT(output.standard_output, StartsWith(row.figure + " failed: " + row.reason_start));
    EXPECT_THAT(output.standard_output, EndsWith(": File too large (os error 27)\n"));
    EXPECT_THAT(output.standard_output, Not(HasSubstr("ratio")));
    EXPECT_THAT(folder_names(temporary.path()), IsEmpty());
  }
}

}  // namespace
