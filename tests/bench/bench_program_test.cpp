// The built quorvane-bench as a developer runs it: a figure that cannot be measured makes the
// run fail and says why on its line.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/child_process.h"
#include "support/temp_folder.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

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

}  // namespace
