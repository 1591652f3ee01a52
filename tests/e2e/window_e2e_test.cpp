// The real window under Xvfb: the test build of the executable, driven by WebKitWebDriver.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/top_level_windows.h"
#include "window_suite.h"

namespace {

namespace fs = std::filesystem;

// Compared exactly with the titles of the X top-level windows.
constexpr std::string_view WindowTitle = "Quorvane - AI-Powered Protection";

// All tests share one window started once for the suite, so page globals, listeners and scan
// history left by one test are still there for the next.
class Window : public WindowSuite {
 protected:
  static void SetUpTestSuite() {
    // The history entry is written before start_window because the page reads the history in its
    // start-up call; if the seeding fails, the ASSERT returns before any window starts.
    open_home();
    // One scan in the history, which the page shows as its last scan.
    auto seeded = invoke_tool("log_scan_event", {{"eventType", "file"},
                                                 {"target", home_->path("seeded.txt")},
                                                 {"riskScore", 12},
                                                 {"safe", true}});
    ASSERT_TRUE(seeded) << seeded.error();
    start_window();
  }
};

TEST_F(Window, HasItsTitleAndSize) {
  std::vector<platform::TopLevelWindow> windows = platform::top_level_windows();
  EXPECT_TRUE(std::ranges::any_of(windows, [](const platform::TopLevelWindow& w) {
    // viewable requires the window to be mapped, not merely created.
    return w.title == WindowTitle && w.viewable;
  }));
  auto rect = driver_->get("window/rect");
  ASSERT_TRUE(rect) << rect.error();
  EXPECT_EQ((*rect)["width"], 900);
  EXPECT_EQ((*rect)["height"], 700);
}

TEST_F(Window, ShowsThePageFromTheAssetTableUnderItsPolicy) {
  auto url = driver_->get("url");
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(*url, "quorvane://localhost/");
  auto name = driver_->run("return document.getElementById('product-name').textContent");
  ASSERT_TRUE(name) << name.error();
  EXPECT_EQ(*name, "Quorvane");
  // The document's policy: the stored text with the shell's two script hashes and the page's
  // one added to script-src.
  auto policy = driver_->run_async(
      "const done = arguments[0];"
      "fetch('/').then((r) => done(r.headers.get('Content-Security-Policy')));");
  ASSERT_TRUE(policy) << policy.error();
  std::string text = policy->get<std::string>();
  EXPECT_TRUE(text.starts_with("default-src 'self'; script-src 'self' 'sha256-")) << text;
  std::size_t hashes = 0;
  // Advancing at past each match makes the next search begin after it; a policy with three hashes
  // counts 3.
  for (std::size_t at = 0; (at = text.find("'sha256-", at)) != std::string::npos; ++at) ++hashes;
  EXPECT_EQ(hashes, 3u);
  EXPECT_TRUE(text.ends_with("frame-src 'none'; object-src 'none'")) << text;
  // A name that the asset table lacks gets a 404 and not the page.
  auto missing = driver_->run_async(
      "const done = arguments[0]; fetch('/LOGO.PNG').then((r) => done(r.status));");
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_EQ(*missing, 404);
}

TEST_F(Window, AnswersACommandAsTheBackEndDoes) {
  auto expected = invoke_tool("folder_watch_status", nlohmann::json::object());
  nlohmann::json reply = invoke("folder_watch_status", nlohmann::json::object());
  // Either branch counts: the window must reproduce the back end's value or its exact error text.
  if (expected) {
    ASSERT_TRUE(reply.contains("ok")) << reply.dump();
    EXPECT_EQ(reply["ok"], *expected);
  } else {
    ASSERT_TRUE(reply.contains("err")) << reply.dump();
    EXPECT_EQ(reply["err"], expected.error());
  }
  // The page's own call at start-up shows the back end's history: its newest entry.
  auto history = invoke_tool("get_scan_history", nlohmann::json::object());
  ASSERT_TRUE(history) << history.error();
  ASSERT_FALSE(history->empty());
  auto shown =
      driver_->run("return document.querySelector('#last-scan .history-target').textContent");
  ASSERT_TRUE(shown) << shown.error();
  // back() is the newest entry, which is the one the page shows as its last scan.
  EXPECT_EQ(*shown, history->back()["target"]);
}

TEST_F(Window, RefusesUnknownAndUnpermittedCommands) {
  struct Case {
    std::string command;
    nlohmann::json args;
    std::string error;
  };
  const Case cases[] = {
      {"no_such_command", nlohmann::json::object(), "Command no_such_command not found"},
      // The name as sent, U+0000 and all.
      {std::string("scan_file\0", 10), nlohmann::json::object(),
       std::string("Command scan_file\0 not found", 28)},
      {"plugin:opener|open_path",
       {{"path", "/"}},
       "Command plugin:opener|open_path is not allowed for the window main by its permissions"},
      {"plugin:opener|open_url",
       {{"url", "file:///etc/passwd"}},
       "Not allowed to open url file:///etc/passwd"},
      {"plugin:event|listen",
       {{"event", "x"}},
       "invalid args `handler` for command `plugin:event|listen`: expected a listener or "
       "callback id"},
  };
  for (const Case& c : cases) {
    nlohmann::json reply = invoke(c.command, c.args);
    ASSERT_TRUE(reply.contains("err")) << c.command << ": " << reply.dump();
    EXPECT_EQ(reply["err"], c.error);
  }
}

TEST_F(Window, ChecksTheMethodAndHeadersOfIpcRequests) {
  struct Case {
    nlohmann::json init;  // the fetch options
    int status;
    std::string body;
  };
  // OPTIONS must answer 204 with an empty body, a POST carrying only Content-Type gets 400, and
  // GET gets 404.
  const Case cases[] = {
      {{{"method", "OPTIONS"}}, 204, ""},
      {{{"method", "POST"}, {"body", "{}"}, {"headers", {{"Content-Type", "application/json"}}}},
       400,
       "an IPC request lacks a required header"},
      {{{"method", "GET"}}, 404, "Not Found"},
  };
  for (const Case& c : cases) {
    auto outcome = driver_->run_async(
        "const [init, done] = arguments; fetch('/ipc', init).then((r) =>"
        " r.text().then((body) => done({status: r.status, body})), (e) => done({error:"
        " String(e)}));",
        {c.init});
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ((*outcome)["status"], c.status) << c.init.dump() << " " << outcome->dump();
    EXPECT_EQ((*outcome)["body"], c.body) << c.init.dump();
  }
}

// A call with a wrong invoke key, by either road, is never answered and leaves one line on
// standard error. The fetch is held unanswered; the message is dropped, which WebKit settles
// with nothing (`undefined`), never with a reply.
TEST_F(Window, GivesNoReplyToAWrongInvokeKey) {
  struct Case {
    std::string road;
    std::string call;  // a promise
    std::string log_line;
    std::string outcome;
  };
  const Case cases[] = {
      {"fetch",
       "fetch('/ipc', {method: 'POST', body: '{}', headers: {'Content-Type': 'application/json',"
       " 'Quorvane-Invoke-Key': 'wrongwrongwrongwrong', 'Quorvane-Command':"
       " 'folder_watch_status', 'Quorvane-Callback': '1', 'Quorvane-Error': '2'}})",
       "dropped an IPC request with a wrong invoke key", "no reply"},
      {"message handler",
       "window.webkit.messageHandlers.quorvane.postMessage({cmd: 'folder_watch_status',"
       " body: '{}', callback: 1, error: 2, key: 'wrongwrongwrongwrong'})",
       "dropped an IPC message with a wrong invoke key", "nothing"},
  };
  for (const Case& c : cases) {
    // Whichever calls done first decides the result; the 1500 ms timer turns a fetch that is held
    // open into 'no reply'.
    auto outcome = driver_->run_async(
        "const done = arguments[0];(" + c.call +
        ").then((v) => done(v === undefined ? 'nothing' : 'replied'), () => done('failed'));"
        "setTimeout(() => done('no reply'), 1500);");
    ASSERT_TRUE(outcome) << c.road << ": " << outcome.error();
    EXPECT_EQ(*outcome, c.outcome) << c.road;
    // Exactly one, so the log must hold no earlier line of the same kind from this suite.
    EXPECT_EQ(session_->log_count(c.log_line), 1u) << c.road;
  }
}

// A listener that throws, subscribed first, does not keep the event from the next one.
TEST_F(Window, DeliversBackEndEventsFromAnotherThreadToThePage) {
  // The second listen is chained after the first, so the throwing listener is registered first;
  // test_end keeps only the second listener's unlisten.
  auto subscribed = driver_->run_async(
      "const done = arguments[0]; window.test_events = []; const q = window.__QUORVANE__;"
      "q.listen('quorvane-test://back-end-event', () => { throw new Error('listener'); })"
      ".then(() => q.listen('quorvane-test://back-end-event',"
      " (e) => window.test_events.push(e.payload))).then((end) => { window.test_end = end;"
      " done(true); });");
  ASSERT_TRUE(subscribed) << subscribed.error();
  pid_t window = session_->window_pid();
  ASSERT_GT(window, 0);
  // The test build answers SIGUSR1 with the event {"from":"worker"}; the loop then polls for up to
  // 5 s.
  kill(window, SIGUSR1);
  nlohmann::json events;
  for (int attempt = 0; attempt < 50; ++attempt) {
    auto seen = driver_->run("return window.test_events");
    ASSERT_TRUE(seen) << seen.error();
    events = *seen;
    if (!events.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(events, nlohmann::json::parse(R"([{"from":"worker"}])"));

  // After unlisten, nothing more arrives.
  auto ended = driver_->run_async("const done = arguments[0]; window.test_end().then(done);");
  ASSERT_TRUE(ended) << ended.error();
  // The throwing listener is still subscribed but pushes nothing, so a second event must leave the
  // count at 1.
  kill(window, SIGUSR1);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto after = driver_->run("return window.test_events.length");
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, 1);
}

TEST_F(Window, DeliversThePagesOwnEmitsToTheListenersTheyTarget) {
  struct Case {
    std::string command;
    nlohmann::json args;
    std::string delivered;  // what the listener saw within 500 ms
  };
  const Case cases[] = {
      {"plugin:event|emit", {{"event", "page-event"}, {"payload", {{"n", 1}}}}, R"({"n":1})"},
      {"plugin:event|emit_to",
       {{"target", "main"}, {"event", "page-event"}, {"payload", "two"}},
       R"("two")"},
      {"plugin:event|emit_to",
       {{"target", "elsewhere"}, {"event", "page-event"}, {"payload", 3}},
       R"("nothing")"},
      {"plugin:event|emit", {{"event", "other-event"}, {"payload", 4}}, R"("nothing")"},
  };
  for (const Case& c : cases) {
    // The emit is invoked only after listen resolves, so it cannot arrive before the listener
    // exists. Payloads are compared as dumped text: "two" arrives as "\"two\"", and 'nothing'
    // means no delivery within 500 ms.
    auto seen = driver_->run_async(
        "const [cmd, args, done] = arguments; const q = window.__QUORVANE__;"
        "q.listen('page-event', (e) => done(e.payload)).then((end) => {"
        " setTimeout(() => { end(); done('nothing'); }, 500); return q.invoke(cmd, args); });",
        {c.command, c.args});
    ASSERT_TRUE(seen) << seen.error();
    EXPECT_EQ(seen->dump(), c.delivered) << c.command << " " << c.args.dump();
  }
}

// Files dragged from another window: enter with the paths, over while the pointer moves, then
// drop with the paths (and the page scans the first) or, when the pointer goes back, leave.
TEST_F(Window, ReportsFilesDraggedOntoTheWindow) {
  fs::create_directories(home_->path("drop"));
  const std::vector<std::string> paths{home_->path("drop/first file.txt"),
                                       home_->path("drop/second.txt")};
  for (const std::string& path : paths) std::ofstream(path) << "text";
  struct Case {
    bool drop;
    std::string last_kind;
  };
  const Case cases[] = {{true, "drop"}, {false, "leave"}};
  for (const Case& c : cases) {
    // Listeners for all four kinds push into the global window.drag_events, which each case
    // resets.
    auto subscribed = driver_->run_async(
        "const done = arguments[0]; window.drag_events = [];"
        "Promise.all(['enter', 'over', 'drop', 'leave'].map((kind) =>"
        " window.__QUORVANE__.listen('quorvane://drag-' + kind, (e) =>"
        " window.drag_events.push({kind, paths: e.payload && e.payload.paths}))))"
        ".then((ends) => { window.drag_end = () => ends.forEach((end) => end()); done(true); });");
    ASSERT_TRUE(subscribed) << subscribed.error();
    // 450 350 is the centre of the 900 by 700 window checked above; --no-drop makes the source end
    // with a leave instead of a drop.
    std::string command =
        std::string(QUORVANE_DRAG_SOURCE_EXECUTABLE) + " 450 350" + (c.drop ? "" : " --no-drop");
    // Single quotes keep "first file.txt" as one argument for the shell.
    for (const std::string& path : paths) command += " '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    nlohmann::json events;
    for (int attempt = 0; attempt < 30; ++attempt) {
      auto seen = driver_->run("return window.drag_events");
      ASSERT_TRUE(seen) << seen.error();
      events = *seen;
      // Polls for up to 3 s until the last event has the expected kind.
      if (!events.empty() && events.back()["kind"] == c.last_kind) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // At least enter, over and one ending; the count below requires exactly one drop or leave in
    // all.
    ASSERT_GE(events.size(), 3u) << events.dump();
    EXPECT_EQ(events.front()["kind"], "enter") << events.dump();
    EXPECT_EQ(events.front()["paths"], nlohmann::json(paths));
    EXPECT_EQ(events[1]["kind"], "over") << events.dump();
    EXPECT_EQ(events.back()["kind"], c.last_kind) << events.dump();
    if (c.drop) {
      EXPECT_EQ(events.back()["paths"], nlohmann::json(paths));
    }
    std::size_t ends = 0;
    for (const auto& event : events) ends += event["kind"] == "drop" || event["kind"] == "leave";
    EXPECT_EQ(ends, 1u) << events.dump();
    // Unsubscribing is needed: the next case's listeners would otherwise join these, and both
    // would push into the new array, doubling every event.
    ASSERT_TRUE(driver_->run("window.drag_end()"));
  }
  // The page took the first dropped path for a scan, whose record is the newest in the history.
  EXPECT_TRUE(eventually([&] {
    auto history = invoke_tool("get_scan_history", nlohmann::json::object());
    return history && !history->empty() && history->back()["target"] == paths[0];
  }));
}

// A chooser answers when it is closed, and the page goes on meanwhile; closed without a
// choice it answers null.
TEST_F(Window, OpensAFileChooserThatAnswersWhenClosed) {
  // The invoke is not awaited, so run returns while the chooser is still open.
  auto opened = driver_->run(
      "window.chooser_reply = undefined;"
      "window.__QUORVANE__.invoke('plugin:dialog|open', {options: {title: 'Pick a test file',"
      " multiple: false, filters: [{name: 'Images', extensions: ['png', 'jpg']}]}})"
      ".then((v) => { window.chooser_reply = {ok: v}; },"
      " (e) => { window.chooser_reply = {err: String(e)}; }); return true;");
  ASSERT_TRUE(opened) << opened.error();
  unsigned long chooser = 0;
  // The chooser is found by its title among the X top-level windows, for up to 5 s.
  for (int attempt = 0; attempt < 50 && chooser == 0; ++attempt) {
    for (const platform::TopLevelWindow& window : platform::top_level_windows()) {
      if (window.title == "Pick a test file" && window.viewable) chooser = window.id;
    }
    if (chooser == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_NE(chooser, 0u);
  // Still undefined here shows that the page keeps running scripts while the chooser is open.
  auto pending = driver_->run("return window.chooser_reply === undefined");
  ASSERT_TRUE(pending) << pending.error();
  EXPECT_EQ(*pending, true);
  platform::request_close(chooser);
  nlohmann::json reply;
  // run maps undefined to null, so null means no answer yet.
  for (int attempt = 0; attempt < 50 && reply.is_null(); ++attempt) {
    auto seen =
        driver_->run("return window.chooser_reply === undefined ? null : window.chooser_reply");
    ASSERT_TRUE(seen) << seen.error();
    reply = *seen;
    if (reply.is_null()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(reply, nlohmann::json::parse(R"({"ok":null})"));
}

TEST_F(Window, BlocksFetchesFramesAndObjectsOutsideThePolicy) {
  // The listener records whether anything connected to its port, which the last check relies on.
  LoopbackListener outside;
  const std::string address = "http://127.0.0.1:" + std::to_string(outside.port());
  struct Case {
    std::string action;  // run in the page
    std::string directive;
  };
  const Case cases[] = {
      {"fetch(address + '/update.json').catch(() => {})", "connect-src"},
      {"const f = document.createElement('iframe'); f.src = address + '/frame';"
       " document.body.append(f)",
       "frame-src"},
      {"const o = document.createElement('object'); o.data = address + '/object';"
       " document.body.append(o)",
       "object-src"},
  };
  for (const Case& c : cases) {
    // Each action gets 400 ms; the reported directives must be exactly the one expected, no more.
    auto outcome = driver_->run_async(
        "const [address, done] = arguments; const seen = [];"
        "const note = (e) => seen.push(e.violatedDirective);"
        "document.addEventListener('securitypolicyviolation', note);" +
            c.action +
            ";setTimeout(() => { document.removeEventListener('securitypolicyviolation', note);"
            " done(seen); }, 400);",
        {address});
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, nlohmann::json::array({c.directive})) << c.action;
  }
  EXPECT_FALSE(outside.was_connected());
}

TEST_F(Window, ScreenshotShowsThePage) {
  auto shot = driver_->get("screenshot");
  ASSERT_TRUE(shot) << shot.error();
  std::string png = base64_decode(shot->get<std::string>());
  // The picture is kept in the build folder for a person to inspect.
  fs::path saved = fs::path(QUORVANE_BINARY_DIR) / "e2e-window.png";
  std::ofstream(saved, std::ios::binary) << png;
  auto picture = decode_png(png);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 900u);
  EXPECT_GE(picture->height, 600u);
  // The header begins in the primary colour (#0f2557), on a light page.
  std::size_t heading_pixels = 0, light_pixels = 0;
  // Steps of 4 bytes read R, G and B and skip alpha.
  for (std::size_t i = 0; i + 3 < picture->rgba.size(); i += 4) {
    auto r = picture->rgba[i], g = picture->rgba[i + 1], b = picture->rgba[i + 2];
    if (r < 40 && g < 60 && b > 60 && b < 120) ++heading_pixels;
    if (r > 200 && g > 200 && b > 200) ++light_pixels;
  }
  EXPECT_GT(heading_pixels, 200u);
  // rgba holds 4 bytes per pixel, so size/8 is half the pixels: 900 by 600 gives 2,160,000 / 8 =
  // 270,000 of 540,000.
  EXPECT_GT(light_pixels, picture->rgba.size() / 8);
}

// Last: closing the session closes the window, and the process ends.
TEST_F(Window, ZzClosingTheWindowEndsTheProcess) {
  pid_t window = session_->window_pid();
  ASSERT_GT(window, 0);
  auto ended = driver_->end_session();
  ASSERT_TRUE(ended) << ended.error();
  bool gone = false;
  for (int attempt = 0; attempt < 100 && !gone; ++attempt) {
    // Gone once signal 0 finds no process, or /proc reports state Z, an exited process not yet
    // reaped; up to 10 s.
    gone = kill(window, 0) != 0 ||
           read_text("/proc/" + std::to_string(window) + "/stat").find(") Z ") != std::string::npos;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(gone);
}

}  // namespace

namespace {

// Without a display the application cannot be built: a fatal start-up failure, an abort.
TEST(StartUp, AbortsWithTheShellsErrorWhenThereIsNoDisplay) {
  // The scratch home takes the caches the executable makes before it fails.
  ScratchHome home;  // the caches it makes before it fails stay out of the user's home
  fs::path log = fs::path(QUORVANE_BINARY_DIR) / "e2e-no-display.log";
  // env -u removes both display variables, and standard error is captured in the log.
  std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " +
                        std::string(QUORVANE_AUTOMATION_EXECUTABLE) + " 2>" + log.string();
  int status = std::system(command.c_str());
  std::string text = read_text(log);
  fs::remove(log);
  // std::system returns the status of the shell, which exits normally even though the executable
  // was killed by SIGABRT.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGABRT);  // the shell reports the signal
  EXPECT_NE(text.find("error while running the application: cannot open the display"),
            std::string::npos)
      << text;
}

// Only the test build can let a driver in: the shipped executable never asks WebKit for it.
TEST(StartUp, OnlyTheTestBuildAllowsAutomation) {
  // The whole executable is read as bytes; the name appears only where the build refers to that
  // function.
  constexpr std::string_view hook = "webkit_web_context_set_automation_allowed";
  EXPECT_EQ(read_text(QUORVANE_WINDOW_EXECUTABLE).find(hook), std::string::npos);
  EXPECT_NE(read_text(QUORVANE_AUTOMATION_EXECUTABLE).find(hook), std::string::npos);
}

}  // namespace
