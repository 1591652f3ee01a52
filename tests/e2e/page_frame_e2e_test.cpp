// The page's frame in the real window: header, tab bar, footer, the start-up calls, the update
// check, a drop of files and a failed call, with the real back end behind the bridge.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "window_suite.h"

namespace {

namespace fs = std::filesystem;

struct SeededScan {
  std::string target;
  int risk_score;
};
const SeededScan SeededHistory[] = {
    {"/home/someone/first.txt", 10}, {"http://second.example", 45}, {"third message", 75}};

class PageFrame : public WindowSuite {
 protected:
  static void SetUpTestSuite() {
    open_home();
    for (const SeededScan& scan : SeededHistory) {
      auto logged = invoke_tool("log_scan_event", {{"eventType", "file"},
                                                   {"target", scan.target},
                                                   {"riskScore", scan.risk_score},
                                                   {"safe", scan.risk_score < 60}});
      ASSERT_TRUE(logged) << logged.error();
    }
    auto auto_start = invoke_tool("set_auto_start_live_guard", {{"enabled", true}});
    ASSERT_TRUE(auto_start) << auto_start.error();
    // The update check's host is reached only through the session's proxy, which never
    // answers, so the manifest is unreachable.
    start_window();
  }

  // Drags the files from another window onto the page and drops them.
  static void drop(const std::vector<std::string>& paths) { ASSERT_TRUE(drop_onto_window(paths)); }

  static std::vector<std::string> write_files(const std::string& folder,
                                              const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (const std::string& name : names) {
      paths.push_back(home_->path(folder + "/" + name));
      home_->write(folder + "/" + name, "plain text for a scan\n");
    }
    return paths;
  }
};

TEST_F(PageFrame, ShowsTheHeaderTheEightTabsAndTheFooter) {
  nlohmann::json frame = run(R"js(
    const text = (selector) => document.querySelector(selector).textContent.trim();
    const logo = document.querySelector('.header img');
    return {
      name: text('.header h1'),
      tagline: text('.header .tagline'),
      footer: text('footer'),
      logo: [logo.getAttribute('src'), logo.alt, logo.naturalWidth, logo.naturalHeight,
             logo.getBoundingClientRect().width, logo.getBoundingClientRect().height],
      buttons: [...document.querySelectorAll('.tab-bar button')].map((b) => b.textContent),
      active: [...document.querySelectorAll('.tab-bar button.active')].map((b) => b.textContent),
      overlay: document.getElementById('drop-overlay') !== null
    };)js");
  EXPECT_EQ(frame["name"], "Quorvane");
  EXPECT_EQ(frame["tagline"], "AI-Powered Protection for You & Your Family");
  EXPECT_EQ(frame["footer"], "Free during beta • Private by design • Runs on your device");
  EXPECT_EQ(frame["logo"],
            nlohmann::json::parse(R"(["/logo.png", "Quorvane logo", 1024, 1024, 60, 60])"));
  EXPECT_EQ(frame["buttons"], nlohmann::json::parse(R"([
    "🏠 Home", "🦠 Scan a File", "🖼️ Check a Photo", "🔗 Check a Link", "✉️ Check a Message",
    "🧵 Check a Conversation", "🔑 Check a Password", "⚙️ Settings"])"));
  EXPECT_EQ(frame["active"], nlohmann::json::parse(R"(["🏠 Home"])"));
  EXPECT_EQ(frame["overlay"], false);
}

// The emoji come from a colour font; without one they are drawn as glyphs (or empty boxes) in
// the button's dark text colour, and the button holds no strongly coloured pixel.
TEST_F(PageFrame, DrawsTheEmojiOfTheTabButtonsInColour) {
  auto coloured_pixels = [](const std::string& tab) -> std::size_t {
    auto shot = driver_->get("screenshot");
    if (!shot) return 0;
    auto picture = decode_png(base64_decode(shot->get<std::string>()));
    nlohmann::json box =
        run("const r = document.querySelector(`.tab-bar button[data-tab='${arguments[0]}']`)"
            ".getBoundingClientRect(); const s = devicePixelRatio;"
            "return [r.left * s, r.top * s, r.right * s, r.bottom * s].map(Math.round)",
            {tab});
    if (!picture || !box.is_array()) return 0;
    std::size_t coloured = 0;
    for (unsigned y = box[1]; y < box[3] && y < picture->height; ++y) {
      for (unsigned x = box[0]; x < box[2] && x < picture->width; ++x) {
        const std::uint8_t* pixel = &picture->rgba[(std::size_t{y} * picture->width + x) * 4];
        auto [low, high] = std::minmax({pixel[0], pixel[1], pixel[2]});
        if (high - low > 100) ++coloured;
      }
    }
    return coloured;
  };
  // The first frame may not be drawn yet when the page is ready.
  for (const char* tab : {"scanner", "password"}) {
    EXPECT_TRUE(eventually([&] { return coloured_pixels(tab) > 20; }, 20)) << tab;
  }
}

TEST_F(PageFrame, MovesActiveToTheClickedTabAndKeepsOnlyThatTabInTheDocument) {
  struct Case {
    std::string id;
    std::string heading;
  };
  const Case cases[] = {
      {"scanner", "Scan a File for Malware"},
      {"deepfake", "Check if a Photo Looks AI-Generated"},
      {"url", "Check if a Link is a Scam"},
      {"message", "Check if a Message is a Scam"},
      {"thread", "Check a Conversation for Lies"},
      {"password", "Check Password Strength"},
      {"settings", "Settings"},
      {"home", "Welcome to Quorvane 👋"},
  };
  for (const Case& c : cases) {
    choose_tab(c.id);
    nlohmann::json shown = run(R"js(
      return {
        active: [...document.querySelectorAll('.tab-bar button.active')].map((b) => b.dataset.tab),
        tabs: [...document.querySelectorAll('section.tab')].map((s) => s.id),
        in_content: document.querySelectorAll('#content > section.tab').length,
        heading: document.querySelector('section.tab h2').textContent
      };)js");
    EXPECT_EQ(shown["active"], nlohmann::json::array({c.id})) << c.id;
    EXPECT_EQ(shown["tabs"], nlohmann::json::array({"tab-" + c.id})) << c.id;
    EXPECT_EQ(shown["in_content"], 1) << c.id;
    EXPECT_EQ(shown["heading"], c.heading) << c.id;
  }
}

// Nothing a tab shows lies under the content area's scrollbar, at the window's size and a wider
// one, and the content area stays inside the window. WebKitGTK draws its overlay scrollbar over
// the last 15 px of the scrolling box when the pointer is on it, taking no room of its own.
TEST_F(PageFrame, KeepsEveryTabClearOfTheScrollbarAtEachWindowSize) {
  constexpr int ScrollbarWidth = 15;
  struct Size {
    int width, height;
  };
  const Size sizes[] = {{900, 700}, {1280, 900}};
  for (const Size& size : sizes) {
    auto resized = driver_->post("window/rect", {{"width", size.width}, {"height", size.height}});
    ASSERT_TRUE(resized) << resized.error();
    for (const std::string id :
         {"home", "scanner", "deepfake", "url", "message", "thread", "password", "settings"}) {
      choose_tab(id);
      const std::string at =
          id + " at " + std::to_string(size.width) + " x " + std::to_string(size.height);
      nlohmann::json layout = run(R"js(
        const content = document.getElementById('content');
        const box = content.getBoundingClientRect();
        const bar = box.right - arguments[0];
        const under = [...content.querySelectorAll('*')].filter((e) => {
          const r = e.getBoundingClientRect();
          return r.width > 0 && r.right > bar + 0.5;
        });
        return {
          under: under.map((e) => e.tagName.toLowerCase() + (e.id ? '#' + e.id : '') +
                                  (e.className ? '.' + e.className.split(' ')[0] : '')),
          inside: box.right <= innerWidth && document.documentElement.scrollWidth <= innerWidth,
          pointer: [Math.floor(box.right) - 3, Math.round(box.top + box.height / 2)]
        };)js",
                                  {ScrollbarWidth});
      EXPECT_EQ(layout["under"], nlohmann::json::array()) << at;
      EXPECT_EQ(layout["inside"], true) << at;
      // Pictures of the tab's top and end, with the pointer on the scrollbar, where it is drawn
      // at its widest.
      for (const std::string part : {"top", "end"}) {
        run("const c = document.getElementById('content');"
            "c.scrollTop = arguments[0] === 'top' ? 0 : c.scrollHeight; return true;",
            {part});
        auto hovered = driver_->post("actions", {{"actions",
                                                  {{{"type", "pointer"},
                                                    {"id", "mouse"},
                                                    {"parameters", {{"pointerType", "mouse"}}},
                                                    {"actions",
                                                     {{{"type", "pointerMove"},
                                                       {"origin", "viewport"},
                                                       {"x", layout["pointer"][0]},
                                                       {"y", layout["pointer"][1]}}}}}}}});
        ASSERT_TRUE(hovered) << hovered.error();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::string name = "e2e-" + id + "-" + std::to_string(size.width) + "x" +
                                 std::to_string(size.height) + "-" + part + ".png";
        ASSERT_TRUE(save_screenshot(*driver_, fs::path(QUORVANE_BINARY_DIR) / name)) << at;
      }
    }
  }
  // The other cases drop files onto the window's middle at its first size.
  auto restored = driver_->post("window/rect", {{"width", 900}, {"height", 700}});
  ASSERT_TRUE(restored) << restored.error();
  choose_tab("home");
}

TEST_F(PageFrame, ShowsTheNewestOfThreeHistoryEntriesAsTheLastScan) {
  nlohmann::json card = run(R"js(
    const card = document.getElementById('last-scan');
    if (!card) return null;
    const score = card.querySelector('.history-score');
    return {
      type: card.querySelector('.history-type').textContent,
      target: card.querySelector('.history-target').textContent,
      score: score.textContent.trim(),
      colour: getComputedStyle(score).color
    };)js");
  ASSERT_FALSE(card.is_null());
  EXPECT_EQ(card["type"], "file");
  EXPECT_EQ(card["target"], "third message");
  EXPECT_EQ(card["score"], "🔴 75/100");
  EXPECT_EQ(card["colour"], "rgb(220, 38, 38)");
}

TEST_F(PageFrame, ShowsNoUpdateBannerWhenTheManifestIsUnreachable) {
  // The check went out (through the loopback proxy, which never answers) and shows nothing.
  EXPECT_TRUE(eventually([] { return proxy_->was_asked(); }));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(run("return document.getElementById('update-banner') === null"), true);
  EXPECT_EQ(run("return document.querySelector('.header h1').textContent"), "Quorvane");
}

TEST_F(PageFrame, ScansOnlyTheFirstOfThreeDroppedFilesAndKeepsTheActiveTab) {
  choose_tab("url");
  const std::size_t before = history().size();
  const std::vector<std::string> paths =
      write_files("drop", {"first dropped.txt", "second.txt", "third.txt"});
  drop(paths);
  ASSERT_TRUE(eventually([&] { return history().size() > before; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  nlohmann::json entries = history();
  ASSERT_EQ(entries.size(), before + 1);
  EXPECT_EQ(entries.back()["type"], "file");
  EXPECT_EQ(entries.back()["target"], paths[0]);
  EXPECT_EQ(run("return [...document.querySelectorAll('.tab-bar button.active')]"
                ".map((b) => b.dataset.tab)"),
            nlohmann::json::array({"url"}));
  EXPECT_EQ(run("return document.getElementById('drop-overlay') === null"), true);
  // Scan a File shows the dropped file as the one it checked.
  choose_tab("scanner");
  EXPECT_EQ(run("return document.getElementById('file-path').textContent"), paths[0]);
  EXPECT_EQ(run("return document.querySelector('#file-result .result').className"), "result safe");
}

// The bridge refuses a call when its reply names no callback of the call; the test makes every
// reply arrive so, and the scan of a dropped file shows its failed-call text and is not recorded.
TEST_F(PageFrame, ShowsTheFailedCallTextWhenTheBridgeRefusesTheScan) {
  choose_tab("scanner");
  ASSERT_FALSE(run(R"js(
    const get = Headers.prototype.get;
    window.restore_headers = () => { Headers.prototype.get = get; };
    Headers.prototype.get = function (name) {
      return name === 'Quorvane-Callback' ? null : get.call(this, name);
    };
    return true;)js")
                   .is_null());
  const std::size_t before = history().size();
  const std::vector<std::string> paths = write_files("refused", {"refused.txt"});
  drop(paths);
  bool shown = eventually([&] {
    auto text = driver_->run(
        "const box = document.querySelector('#file-result .result');"
        "return box ? [box.className, box.textContent.trim()] : null");
    return text && *text == nlohmann::json::array({"result threat", "⚠️ Scan failed"});
  });
  run("window.restore_headers(); return true;");
  EXPECT_TRUE(shown);
  EXPECT_EQ(run("return document.getElementById('file-path').textContent"), paths[0]);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(history().size(), before);
}

// The auto-start preference is on (set before the window started) and no watch ran: the page
// shows the preference and makes no watch of its own.
TEST_F(PageFrame, StartsNoWatchOfItsOwnWhenAutoStartIsOn) {
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(invoke("get_auto_start_live_guard", nlohmann::json::object()),
            nlohmann::json({{"ok", true}}));
  EXPECT_EQ(invoke("folder_watch_status", nlohmann::json::object()),
            nlohmann::json({{"ok", nullptr}}));
}

// A watch that outlives its page: the reloaded page finds it at start-up, subscribes to its
// events and records the unsafe file that arrives.
TEST_F(PageFrame, RestoresAWatchKeptFromAnEarlierPageLoadAndReceivesItsEvents) {
  const std::string folder = home_->path("watched");
  fs::create_directories(folder);
  nlohmann::json started = invoke("start_folder_watch", {{"folder", folder}});
  ASSERT_TRUE(started.contains("ok")) << started.dump();
  auto reloaded = driver_->post("refresh", nlohmann::json::object());
  ASSERT_TRUE(reloaded) << reloaded.error();
  ASSERT_TRUE(session_->wait_for_page());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // A program that calls itself a picture: unsafe.
  const std::string arrived = home_->path("watched/holiday.jpg");
  home_->write("watched/holiday.jpg", "MZ and then no picture at all");
  EXPECT_TRUE(eventually(
      [&] {
        nlohmann::json entries = history();
        return !entries.empty() && entries.back()["type"] == "live-guard" &&
               entries.back()["target"] == arrived;
      },
      100));
  EXPECT_EQ(invoke("stop_folder_watch", nlohmann::json::object()),
            nlohmann::json({{"ok", "Live guard stopped for " + started["ok"].get<std::string>()}}));
}

}  // namespace
