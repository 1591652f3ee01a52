// The window figures on a display (run under Xvfb): the windows they start write nothing into
// the home of whoever runs them.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/child_process.h"
#include "support/temp_folder.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST(BenchWindows, StartUpFigureLeavesTheHomeAsItFoundIt) {
  TempFolder home;
  ScopedEnvironment environment;
  environment.set("HOME", home.path());
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                           "XDG_RUNTIME_DIR"}) {
    environment.unset(name);
  }
  auto child = platform::ChildProcess::start(QUORVANE_BENCH_EXECUTABLE, {"startup_vs_bare_webkit"});
  ASSERT_TRUE(child) << child.error();
  auto output = child->collect();
  ASSERT_TRUE(output) << output.error();
  // Measured, so that both windows did start and paint; over its target or not.
  ASSERT_THAT(output->standard_output, HasSubstr("startup_vs_bare_webkit ratio "))
      << output->standard_error;
  EXPECT_THAT(folder_names(home.path()), IsEmpty());
}

}  // namespace
