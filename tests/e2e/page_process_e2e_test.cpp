// The page's web process ending under the window: the window says so on standard error and
// loads the page again, which shows the Live Guard watch that kept running in the window's
// process; a page process that keeps ending is left alone.
#include <signal.h>

#include <filesystem>

#include "window_suite.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view ReloadLine =
    "quorvane: the page's web process crashed; loading the page again";
constexpr std::string_view GiveUpLine =
    "quorvane: the page's web process crashed; it ended 4 times within 60 s, so the page is not "
    "loaded again";

class PageProcess : public WindowSuite {
 protected:
  static void SetUpTestSuite() {
    open_home();
    fs::create_directories(home_->path("Downloads"));
    start_window();
  }

  // Kills the page's web process as a crash would end it; its id, or -1 when none was found.
  static pid_t kill_page_process() {
    pid_t page = page_process_pid(session_->window_pid());
    if (page > 0) kill(page, SIGKILL);
    return page;
  }

  static bool logged(std::string_view line, std::size_t times) {
    return eventually([&] { return session_->log_count(line) == times; });
  }
};

TEST_F(PageProcess, ComesBackAfterItsProcessIsKilledShowingTheWatchThatKeptRunning) {
  const std::string watched = home_->path("Downloads");
  choose_tab("scanner");
  ASSERT_EQ(run("return document.getElementById('lg-auto-start').checked"), false);
  click("#lg-toggle");
  ASSERT_TRUE(shows("#lg-toggle", "⏸ Stop watching"));

  const pid_t killed = kill_page_process();
  ASSERT_GT(killed, 0);
  ASSERT_TRUE(logged(ReloadLine, 1)) << read_text(session_->log());
  auto back = session_->rejoin_window();
  ASSERT_TRUE(back) << back.error();
  EXPECT_NE(page_process_pid(session_->window_pid()), killed);
  auto url = driver_->get("url");
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(*url, "quorvane://localhost/?reloaded");
  EXPECT_EQ(run("return document.querySelector('.tab-bar button.active').dataset.tab"), "home");
  EXPECT_EQ(invoke("folder_watch_status", nlohmann::json::object()),
            nlohmann::json({{"ok", watched}}));

  // The auto-start preference is off, and still the panel shows the watch with its folder.
  choose_tab("scanner");
  EXPECT_TRUE(shows("#lg-toggle", "⏸ Stop watching"));
  EXPECT_TRUE(shows("#lg-folder", watched));
  EXPECT_EQ(run("return document.getElementById('lg-auto-start').checked"), false);
  home_->write("Downloads/arrived.txt", "shopping list: eggs, milk\n");
  EXPECT_TRUE(eventually(
      [] { return texts("#lg-log .lg-name") == nlohmann::json::array({"arrived.txt"}); }, 100))
      << texts("#lg-log .lg-name").dump();
}

// Last: the window is left without its page. Counting the reload above, three reloads come
// within the minute and the fourth ending is answered with a line instead of a reload.
TEST_F(PageProcess, ZzLeavesThePageUnloadedWhenItsProcessKeepsEnding) {
  while (session_->log_count(ReloadLine) < 3) {
    const std::size_t reloads = session_->log_count(ReloadLine);
    ASSERT_GT(kill_page_process(), 0);
    ASSERT_TRUE(logged(ReloadLine, reloads + 1)) << read_text(session_->log());
    auto back = session_->rejoin_window();
    ASSERT_TRUE(back) << back.error();
  }
  ASSERT_GT(kill_page_process(), 0);
  EXPECT_TRUE(logged(GiveUpLine, 1)) << read_text(session_->log());
  EXPECT_EQ(session_->log_count(ReloadLine), 3u);
  EXPECT_EQ(kill(session_->window_pid(), 0), 0);
}

}  // namespace
