// What the window does for its page, in the real window under Xvfb: commands on their own
// thread while the page keeps painting, addresses that leave the page, the clipboard, the
// script dialogs, console lines and a flood of wrong-key messages.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/path_names.h"
#include "window_suite.h"

namespace {

namespace fs = std::filesystem;

// A Defender stand-in that takes its time over files whose path names it: "slow" until the
// release file exists (so that a loaded machine cannot end it early), "slowest" 60 s; every
// other file comes back clean at once. Defender is consulted for documents such as PDFs.
std::string slow_defender(const std::string& release) {
  return "#!/bin/sh\n"
         "case \"$5\" in\n"
         "  *slowest*) sleep 60 ;;\n"
         "  *slow*) i=0; while [ ! -e '" +
         release +
         "' ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done ;;\n"
         "esac\n"
         "echo 'Scan finished. No threats found.'\n";
}

class Shell : public WindowSuite {
 protected:
  static void SetUpTestSuite() {
    slow_scan_release_ = programs_ / "release-slow-scan";
    std::string defender =
        programs_.write("pf/Windows Defender/MpCmdRun.exe", slow_defender(slow_scan_release_));
    fs::permissions(defender, fs::perms::owner_all);
    opened_log_ = programs_ / "opened.log";
    open_home();
    session_->set_environment("ProgramFiles", programs_ / "pf");
    session_->set_environment("ProgramFiles(x86)", programs_ / "absent");
    session_->set_environment("QUORVANE_AUTOMATION_OPENED_LOG", opened_log_);
    start_window();
  }

  // A file in the scratch home with the given name.
  static std::string file_named(const std::string& name) {
    std::string path = home_->path(name);
    std::ofstream(path) << "plain text";
    return path;
  }

  // Adds an element to the page for the pointer to click, with what a click does (script
  // text: the page's policy allows no inline handlers).
  static void add_element(const std::string& html, const std::string& on_click = "") {
    auto added = driver_->run(
        "const holder = document.createElement('div'); holder.innerHTML = arguments[0];"
        "holder.firstElementChild.addEventListener('click', () => {" +
            on_click +
            "});"
            "document.body.prepend(holder); return true;",
        {html});
    ASSERT_TRUE(added) << added.error();
  }

  // What the system's handler was asked to open, once it was asked (within 5 s).
  static std::string opened_addresses() {
    for (int attempt = 0; attempt < 50 && !fs::exists(opened_log_); ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return read_text(opened_log_);
  }

  static inline TempFolder programs_;
  static inline std::string opened_log_;
  static inline std::string slow_scan_release_;
};

// While a command takes seconds on the command thread, the page goes on drawing frames, takes
// clicks and gets its plugin calls answered; the application commands sent meanwhile answer
// after it, in the order they were sent.
TEST_F(Shell, KeepsThePageAliveWhileACommandRuns) {
  const std::string slow = file_named("slow.pdf");
  const std::string quick = file_named("quick.pdf");
  add_element("<button id='alive-button'>alive</button>", "window.alive_clicks++;");
  // Frames first: a window that has only just come up may not be drawing steadily yet.
  ASSERT_TRUE(
      driver_->run("window.order = []; window.frames = [];"
                   "const tick = (t) => { window.frames.push(t); if (window.order.length"
                   " < 4) requestAnimationFrame(tick); }; requestAnimationFrame(tick);"));
  ASSERT_TRUE(session_->wait_for("return window.frames.length >= 10"));
  auto started = driver_->run(
      "const [slow, quick] = arguments; const q = window.__QUORVANE__;"
      "window.alive_clicks = 0; window.sent_at = performance.now();"
      "const note = (name) => (v) => window.order.push(name);"
      "q.invoke('scan_file', {path: slow}).then(note('slow scan'), note('slow scan failed'));"
      "q.invoke('folder_watch_status', {}).then(note('status'), note('status failed'));"
      "q.invoke('scan_file', {path: quick}).then(note('quick scan'), note('quick scan failed'));"
      "q.invoke('no_such_command', {}).then(note('unknown'), note('unknown refused'));"
      "return true;",
      {slow, quick});
  ASSERT_TRUE(started) << started.error();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  ASSERT_TRUE(driver_->click("#alive-button"));
  auto plugin = invoke("plugin:event|emit", {{"event", "nobody-listens"}});
  EXPECT_EQ(plugin, nlohmann::json::parse(R"({"ok":null})"));
  auto midway = driver_->run("return {clicks: window.alive_clicks, order: window.order}");
  ASSERT_TRUE(midway) << midway.error();
  EXPECT_EQ((*midway)["clicks"], 1) << midway->dump();
  EXPECT_EQ((*midway)["order"], nlohmann::json::array()) << "the slow scan ended early?";
  // Three seconds of the slow scan in all, then it may end.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  std::ofstream(slow_scan_release_) << "go";

  auto order = session_->wait_for("return window.order.length === 4 && window.order");
  ASSERT_TRUE(order) << order.error();
  EXPECT_EQ(*order,
            nlohmann::json::parse(R"(["slow scan", "status", "quick scan", "unknown refused"])"));

  auto frames = driver_->run(
      "const f = window.frames.filter((t) => t >= window.sent_at); let gap = 0;"
      "for (let i = 1; i < f.length; i++) gap = Math.max(gap, f[i] - f[i - 1]);"
      "return {count: f.length, span: f[f.length - 1] - window.sent_at, gap};");
  ASSERT_TRUE(frames) << frames.error();
  // Three seconds of a slow scan: frames all along to its end, none held back for long.
  EXPECT_GE((*frames)["span"].get<double>(), 2500.0) << frames->dump();
  EXPECT_GE((*frames)["count"].get<int>(), 30) << frames->dump();
  EXPECT_LT((*frames)["gap"].get<double>(), 1000.0) << frames->dump();
}

// Links, new windows and addresses given to the location leave through the system's handler
// when the opener's scope allows them, and the page itself never moves.
TEST_F(Shell, HandsAddressesThatLeaveThePageToTheSystem) {
  struct Case {
    std::string element;  // clicked by the pointer
    std::string on_click;
    std::string address;
    bool opened;
  };
  const Case cases[] = {
      {"<a id='leave' href='https://example.com/blank' target='_blank'>x</a>", "",
       "https://example.com/blank", true},
      {"<button id='leave'>x</button>", "window.open('https://example.com/opened', '_blank');",
       "https://example.com/opened", true},
      {"<button id='leave'>x</button>", "location.href = 'mailto:?subject=Hi%20there';",
       "mailto:?subject=Hi%20there", true},
      {"<a id='leave' href='https://example.com/same-window'>x</a>", "",
       "https://example.com/same-window", true},
      {"<a id='leave' href='file:///etc/passwd' target='_blank'>x</a>", "", "file:///etc/passwd",
       false},
      {"<button id='leave'>x</button>", "window.open('file:///etc/hostname');",
       "file:///etc/hostname", false},
      {"<button id='leave'>x</button>", "location.href = 'data:text/html,away';",
       "data:text/html,away", false},
  };
  ASSERT_TRUE(driver_->run("window.page_marker = 'still here'; return true;"));
  for (const Case& c : cases) {
    fs::remove(opened_log_);
    // Refused by the opener's scope, or by WebKit itself before it asks: a line either way.
    const std::size_t refusals = session_->log_count(c.address);
    add_element(c.element, c.on_click);
    ASSERT_TRUE(driver_->click("#leave")) << c.address;
    if (c.opened) {
      EXPECT_EQ(opened_addresses(), c.address + "\n") << c.address;
    } else {
      for (int attempt = 0; attempt < 50 && session_->log_count(c.address) == refusals; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      EXPECT_EQ(session_->log_count(c.address), refusals + 1) << c.address;
      EXPECT_FALSE(fs::exists(opened_log_)) << c.address;
    }
    ASSERT_TRUE(driver_->run("document.getElementById('leave').parentElement.remove()"));
    auto url = driver_->get("url");
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(*url, "quorvane://localhost/") << c.address;
    auto marker = driver_->run("return window.page_marker");
    ASSERT_TRUE(marker) << marker.error();
    EXPECT_EQ(*marker, "still here") << c.address;
  }
}

// "Show in folder" reaches the very file that a shown path text names, also one whose name is
// not UTF-8 or holds a backslash. No file manager answers here, so its folder is opened.
TEST_F(Shell, RevealsTheFileThatAShownPathTextNames) {
  const std::string folder = home_->path("odd\xff");
  fs::create_directories(folder);
  const std::string file = folder + "/x\\y.txt";
  std::ofstream(file) << "plain text";
  fs::remove(opened_log_);
  nlohmann::json reply =
      invoke("plugin:opener|reveal_item_in_dir", {{"path", platform::path_text(file)}});
  EXPECT_TRUE(reply.contains("ok")) << reply.dump();
  EXPECT_EQ(opened_addresses(), "file://" + home_->path("odd") + "%FF\n");
}

TEST_F(Shell, WritesToTheClipboardAndReadsItBack) {
  const std::string text = "🛡️ Quorvane File Report\nRisk: 0/100 (SAFE)";
  add_element("<button id='copy'>copy</button>",
              "navigator.clipboard.writeText(window.copy_text)"
              ".then(() => navigator.clipboard.readText()).then((t) => { window.pasted = t; },"
              " (e) => { window.pasted = 'refused: ' + e; });");
  ASSERT_TRUE(driver_->run("window.copy_text = arguments[0]; window.pasted = null;", {text}));
  ASSERT_TRUE(driver_->click("#copy"));
  auto pasted = session_->wait_for("return window.pasted");
  ASSERT_TRUE(pasted) << pasted.error();
  EXPECT_EQ(*pasted, text);
}

// alert and prompt show as the toolkit's dialogs, which a driver reads, fills and closes.
TEST_F(Shell, ShowsAlertsAndPromptsThatTheDriverCanAnswer) {
  struct Case {
    std::string call;
    std::string message;
    std::string typed;  // sent to a prompt when not empty
    bool accept;
    nlohmann::json outcome;
  };
  const Case cases[] = {
      {"alert('Result copied to clipboard!')", "Result copied to clipboard!", "", true, nullptr},
      {"prompt('Copy this result:', 'the report')", "Copy this result:", "", true, "the report"},
      {"prompt('Copy this message and send to family:', 'x')",
       "Copy this message and send to family:", "typed by hand", true, "typed by hand"},
      {"prompt('Copy this result:', 'the report')", "Copy this result:", "", false, nullptr},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(
        driver_->run("window.dialog_done = false; setTimeout(() => {"
                     " window.dialog_outcome = " +
                     c.call + "; window.dialog_done = true; }, 0); return true;"));
    Result<nlohmann::json> text = Failure("no dialog");
    for (int attempt = 0; attempt < 50 && !text; ++attempt) {
      text = driver_->get("alert/text");
      if (!text) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(text) << c.call << ": " << text.error();
    EXPECT_EQ(*text, c.message);
    if (!c.typed.empty()) {
      ASSERT_TRUE(driver_->post("alert/text", {{"text", c.typed}}));
    }
    ASSERT_TRUE(
        driver_->post(c.accept ? "alert/accept" : "alert/dismiss", nlohmann::json::object()));
    auto done = session_->wait_for("return window.dialog_done");
    ASSERT_TRUE(done) << c.call;
    auto outcome = driver_->run(
        "return window.dialog_outcome === undefined ? null"
        " : window.dialog_outcome");
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, c.outcome) << c.call;
  }
}

TEST_F(Shell, WritesThePagesConsoleToStandardError) {
  const std::string lines[] = {"console check: a log line", "console check: a warning",
                               "console check: an error"};
  ASSERT_TRUE(
      driver_->run("console.log(arguments[0]); console.warn(arguments[1]);"
                   " console.error(arguments[2]);",
                   {lines[0], lines[1], lines[2]}));
  for (const std::string& line : lines) {
    for (int attempt = 0; attempt < 50 && session_->log_count(line) == 0; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(session_->log_count(line), 1u) << line;
  }
}

// Emoji labels are drawn by the colour emoji font, not as outlines or empty boxes.
TEST_F(Shell, DrawsEmojiInColour) {
  add_element(
      "<div id='emoji' style='font-size: 64px; position: fixed; left: 0; top: 0; z-index: 99;"
      " background: white'>🔴🟢</div>");
  auto box = driver_->run(
      "const r = document.getElementById('emoji').getBoundingClientRect();"
      "return {x: r.left * devicePixelRatio, y: r.top * devicePixelRatio,"
      " w: r.width * devicePixelRatio, h: r.height * devicePixelRatio};");
  ASSERT_TRUE(box) << box.error();
  // Drawn once a few frames have gone by (a window that has only just come up draws late).
  auto drawn = driver_->run_async(
      "const done = arguments[0]; let frames = 0; const tick = () => ++frames < 10 ?"
      " requestAnimationFrame(tick) : done(true); requestAnimationFrame(tick);");
  ASSERT_TRUE(drawn) << drawn.error();
  auto shot = driver_->get("screenshot");
  ASSERT_TRUE(shot) << shot.error();
  auto picture = decode_png(base64_decode(shot->get<std::string>()));
  ASSERT_TRUE(picture);
  std::size_t red = 0, green = 0;
  const auto x0 = (*box)["x"].get<double>(), y0 = (*box)["y"].get<double>();
  for (unsigned y = 0; y < picture->height; ++y) {
    for (unsigned x = 0; x < picture->width; ++x) {
      if (x < x0 || y < y0 || x >= x0 + (*box)["w"].get<double>() ||
          y >= y0 + (*box)["h"].get<double>()) {
        continue;
      }
      const std::uint8_t* pixel = &picture->rgba[(std::size_t(y) * picture->width + x) * 4];
      int r = pixel[0], g = pixel[1], b = pixel[2];
      if (r > 180 && g < 90 && b < 90) ++red;
      if (g > 140 && g > r + 30 && g > b + 50) ++green;
    }
  }
  EXPECT_GT(red, 400u);
  EXPECT_GT(green, 400u);
  ASSERT_TRUE(driver_->run("document.getElementById('emoji').parentElement.remove()"));
}

std::size_t resident_kib(pid_t pid) {
  std::string status = read_text("/proc/" + std::to_string(pid) + "/status");
  std::size_t at = status.find("VmRSS:");
  return at == std::string::npos ? 0 : std::stoul(status.substr(at + 6));
}

// Messages with a wrong key are dropped after their line: WebKit settles each one with nothing,
// no bridge callback runs, and the window holds none of them.
TEST_F(Shell, DropsAFloodOfWrongKeyMessages) {
  constexpr int Messages = 1000;
  const std::string line = "dropped an IPC message with a wrong invoke key";
  const std::size_t lines_before = session_->log_count(line);
  pid_t window = session_->window_pid();
  ASSERT_GT(window, 0);
  const std::size_t resident_before = resident_kib(window);
  // Sent a hundred at a time: each one's settling is what the test waits for.
  auto settled = driver_->run_async(
      "const [count, done] = arguments;"
      "const send = () => window.webkit.messageHandlers.quorvane.postMessage({cmd:"
      " 'folder_watch_status', body: '{}', callback: 1, error: 2, key: 'wrongwrongwrongwrong'});"
      "let replies = 0;"
      "const batch = (left) => { if (left === 0) return done({replies});"
      " Promise.all(Array.from({length: 100}, send)).then((values) => {"
      " replies += values.filter((v) => v !== undefined).length; batch(left - 100); },"
      " (e) => done('failed: ' + e)); };"
      "batch(count);",
      {Messages});
  ASSERT_TRUE(settled) << settled.error() << ", lines so far " << session_->log_count(line);
  ASSERT_TRUE(settled->is_object()) << settled->dump();
  EXPECT_EQ((*settled)["replies"], 0) << "every message settles with nothing";
  for (int attempt = 0; attempt < 50 && session_->log_count(line) < lines_before + Messages;
       ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(session_->log_count(line), lines_before + Messages);
  // Nothing of the messages stays behind in the window.
  EXPECT_LT(resident_kib(window), resident_before + 32 * 1024);
  // The window still answers.
  EXPECT_TRUE(invoke("folder_watch_status", nlohmann::json::object()).contains("ok"));
}

// Last: the window closed in the middle of a minute-long command ends the process at once.
TEST_F(Shell, ZzClosingTheWindowDuringACommandEndsTheProcess) {
  pid_t window = session_->window_pid();
  ASSERT_GT(window, 0);
  const std::string slowest = file_named("slowest.pdf");
  ASSERT_TRUE(
      driver_->run("window.__QUORVANE__.invoke('scan_file', {path: arguments[0]});"
                   " return true;",
                   {slowest}));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(driver_->remove("window"));
  bool gone = false;
  for (int attempt = 0; attempt < 100 && !gone; ++attempt) {
    gone = kill(window, 0) != 0 ||
           read_text("/proc/" + std::to_string(window) + "/stat").find(") Z ") != std::string::npos;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(gone) << "the window's process outlived its window by 10 s";
  const std::string log = read_text(session_->log());
  for (std::string_view crash : {"Segmentation fault", "Aborted", "terminate called"}) {
    EXPECT_EQ(log.find(crash), std::string::npos) << log;
  }
}

}  // namespace

namespace {

// Only the test build notes addresses instead of opening them: the shipped executable never
// reads the variable.
TEST(ShellBuilds, OnlyTheTestBuildNotesOpenedAddresses) {
  constexpr std::string_view variable = "QUORVANE_AUTOMATION_OPENED_LOG";
  EXPECT_EQ(read_text(QUORVANE_WINDOW_EXECUTABLE).find(variable), std::string::npos);
  EXPECT_NE(read_text(QUORVANE_AUTOMATION_EXECUTABLE).find(variable), std::string::npos);
}

}  // namespace
