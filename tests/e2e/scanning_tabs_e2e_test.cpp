// The scanning tabs in the real window with the real back end and real files: Home, Scan a
// File with its Live Guard panel, and Check a Photo. The choosers are answered from the test
// build's queue, since a driver cannot reach a native dialog.
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "support/scan_test_support.h"
#include "window_suite.h"

namespace {

namespace fs = std::filesystem;

// A text the file analysis judges safe.
constexpr std::string_view CleanContents = "shopping list: eggs, milk\n";
// A whole 1 x 1 PNG.
constexpr unsigned char TinyPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
    0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99,
    0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The visible text of what the selector finds, or null.
constexpr const char* TextOf = R"js(
  const found = document.querySelector(arguments[0]);
  return found ? found.textContent.replace(/\s+/g, ' ').trim() : null;)js";

// Reads every Live Guard row as an object; class names starting with svelte- are dropped so the
// expected class list stays fixed, and reason is null for a row without a reason element.
constexpr const char* LiveGuardRows = R"js(
  return [...document.querySelectorAll('#lg-log .lg-row')].map((row) => ({
    classes: row.className.split(' ').filter((c) => !c.startsWith('svelte-')),
    icon: row.querySelector('.lg-icon').textContent,
    name: row.querySelector('.lg-name').textContent,
    title: row.querySelector('.lg-name').title,
    reason: row.querySelector('.lg-reason')?.textContent ?? null
  }));)js";

// Every case shares one window, one scratch home and one history, so a case sees what the ones
// before it left: the quick scan without Downloads must come before any case that creates it, and
// the Zz case, declared last, reads results that earlier cases left.
class ScanningTabs : public WindowSuite {
 protected:
  static void SetUpTestSuite() {
    open_home();
    // Set before start_window, which hands the environment on to the window, so the window reads
    // its chooser answers from the queue file instead of opening a dialog.
    session_->set_environment("QUORVANE_TEST_CHOOSER_ANSWERS", answers_path());
    // Opened https addresses go to opened_log, which the hash lookup case reads to see what a
    // click opened.
    record_opened_https_addresses(home_->path("config"), home_->path("data"), opened_log());
    start_window();
  }

  // Yields JSON null when the selector finds nothing, so comparing with nullptr checks that an
  // element is absent.
  static nlohmann::json text_of(const std::string& selector) {
    return run(TextOf, nlohmann::json::array({selector}));
  }

  // Waits for the element to show the text; whether it did.
  static bool shows(const std::string& selector, const std::string& text, int attempts = 100) {
    // Polls text_of until it matches; a missing element gives null, which never equals a string,
    // so this also waits for the element to appear.
    return eventually([&] { return text_of(selector) == text; }, attempts);
  }

  // The next chooser answers with the path (an empty one cancels).
  static void answer_next_chooser(const std::string& path) {
    // Append mode keeps answers already queued, one line each, in the order the choosers will take
    // them; an empty path writes an empty line.
    std::ofstream(answers_path(), std::ios::app) << path << "\n";
  }

  static std::string answers_path() { return home_->path("chooser-answers"); }

  // The window has taken the queued answer, then had a moment to act on it: a check that
  // nothing changed must not pass only because the chooser has not run yet.
  static bool chooser_answered() {
    // The queue file reading empty means the window has taken every queued answer; the 300 ms
    // pause then covers its acting on it.
    if (!eventually([] { return read_text(answers_path()).empty(); })) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return true;
  }
  static std::string downloads() { return home_->path("Downloads"); }
  static fs::path opened_log() { return home_->path("opened-addresses"); }

  // Collects, in history order, the target of each entry of the given type from index after
  // onward; passing a history size read earlier keeps only what a case itself recorded. Example:
  // after is 5 and entries 5 and 6 are of type file, so both targets come back.
  static nlohmann::json records_of(const std::string& type, std::size_t after) {
    nlohmann::json found = nlohmann::json::array();
    nlohmann::json entries = history();
    for (std::size_t i = after; i < entries.size(); ++i) {
      if (entries[i]["type"] == type) found.push_back(entries[i]["target"]);
    }
    return found;
  }
};

TEST_F(ScanningTabs, HomeShowsItsCardsInOrderAndEachSwitchesToItsTab) {
  choose_tab("home");
  EXPECT_EQ(text_of(".welcome-card"),
            "Welcome to Quorvane 👋 Your personal AI security guard. It checks files, photos, and "
            "links for threats — all running privately on your own computer. Nothing is uploaded "
            "to the internet.");
  EXPECT_EQ(text_of(".section-heading"), "What would you like to protect today?");
  EXPECT_EQ(run("return [...document.querySelectorAll('.action-card')].map((c) => c.dataset.tab)"),
            nlohmann::json::parse(R"(["scanner", "deepfake", "url", "message", "password"])"));
  EXPECT_EQ(text_of(".privacy-banner"),
            "🔒 100% Private Quorvane uses local AI on your device. Your files and photos never "
            "leave your computer.");
  EXPECT_EQ(
      text_of(".legend"),
      "How to Read Results 🟢 Green (0–29) 🟡 Yellow (30–59) 🔴 Red (60–100) Green = "
      "safe, "
      "Yellow = be careful, Red = danger — don't interact");
  EXPECT_EQ(text_of(".share-section h3"), "👨👩👧👦 Protect Your Family");
  // The red legend entry must render in this exact color, the same one the Live Guard error is
  // checked for later.
  EXPECT_EQ(run("return getComputedStyle(document.querySelector('.legend-red')).color"),
            "rgb(220, 38, 38)");
  // The window gives the engine's sans-serif family the desktop's interface font.
  EXPECT_EQ(run("return getComputedStyle(document.body).fontFamily"), "sans-serif");
  // Cards side by side have their titles on one level, whatever their icons.
  EXPECT_EQ(run(R"js(
    const levels = new Map();
    for (const card of document.querySelectorAll('.action-card')) {
      const row = Math.round(card.getBoundingClientRect().top);
      const title = Math.round(card.querySelector('.action-title').getBoundingClientRect().top);
      levels.set(row, [...(levels.get(row) ?? []), title]);
    }
    return [...levels.values()].every((titles) => new Set(titles).size === 1);)js"),
            true);
  // The screenshot is written next to the build outputs; only its success is checked.
  auto home = save_screenshot(*driver_, fs::path(QUORVANE_BINARY_DIR) / "e2e-home.png");
  ASSERT_TRUE(home);
  // Each round goes back to Home first, since clicking a card leaves Home for that card's tab.
  for (const std::string id : {"scanner", "deepfake", "url", "message", "password"}) {
    choose_tab("home");
    click(".action-card[data-tab='" + id + "']");
    EXPECT_EQ(run("return document.querySelector('.tab-bar button.active').dataset.tab"), id);
  }
}

// Before any Downloads folder exists.
TEST_F(ScanningTabs, QuickScanWithoutADownloadsFolderShowsTheNoFolderTextInASafeBox) {
  // Relies on running before any case that creates Downloads.
  ASSERT_FALSE(fs::exists(downloads()));
  choose_tab("scanner");
  click("#quick-scan");
  ASSERT_TRUE(shows("#folder-result .result",
                    "⚠️ Could not find a Downloads or Documents folder on this device."));
  // The missing-folder message is styled as a safe result, not as a threat.
  EXPECT_EQ(run("return document.querySelector('#folder-result .result').className"),
            "result safe");
}

TEST_F(ScanningTabs, QuickScanRecordsTheOneRiskyFileOfDownloads) {
  const std::string risky = home_->path("Downloads/tool.ps1");
  home_->write("Downloads/tool.ps1", DangerousScript);
  home_->write("Downloads/notes.txt", CleanContents);
  // Counted before the scan so records_of sees only what this scan adds.
  const std::size_t before = history().size();
  choose_tab("scanner");
  click("#quick-scan");
  ASSERT_TRUE(shows("#folder-result h3", "🚨 Threats Found in Folder"));
  EXPECT_EQ(run("return document.querySelector('#folder-result .result').className"),
            "result threat");
  // Both written files are scanned, but only the risky one is listed, by its full path.
  EXPECT_EQ(text_of("#folder-result .files-checked"), "Files scanned: 2");
  EXPECT_EQ(run("return [...document.querySelectorAll('#folder-result li')]"
                ".map((li) => li.textContent)"),
            nlohmann::json::array({risky}));
  // The history record can land after the result shows, so it is awaited before being compared.
  ASSERT_TRUE(eventually([&] { return !records_of("downloads-file", before).empty(); }));
  EXPECT_EQ(records_of("downloads-file", before), nlohmann::json::array({risky}));
  // The last history entry, the risky file's record, carries the score 70.
  EXPECT_EQ(history().back()["risk_score"], 70);
}

TEST_F(ScanningTabs, LiveGuardWatchesTheDefaultFolderAndLogsARiskyFileOnce) {
  fs::create_directories(downloads());
  choose_tab("scanner");
  EXPECT_EQ(text_of("#lg-folder"), "Defaults to your Downloads folder");
  EXPECT_EQ(text_of("#lg-toggle"), "▶ Start auto-scanning");
  click("#lg-toggle");
  ASSERT_TRUE(shows("#lg-toggle", "⏸ Stop watching"));
  EXPECT_EQ(run("return document.getElementById('lg-toggle').classList.contains('on')"), true);
  EXPECT_EQ(text_of("#lg-status"),
            "🟢 Watching " + downloads() + " — new files are scanned automatically.");
  // Once started, the folder text changes from the default hint to the folder actually watched.
  EXPECT_EQ(text_of("#lg-folder"), downloads());
  // Every icon the row of the new file shows, in order.
  run(R"js(
    window.icons_seen = [];
    new MutationObserver(() => {
      const row = [...document.querySelectorAll('#lg-log .lg-row')]
        .find((r) => r.querySelector('.lg-name').textContent === 'arrived.ps1');
      const icon = row?.querySelector('.lg-icon').textContent;
      if (icon && window.icons_seen.at(-1) !== icon) window.icons_seen.push(icon);
    }).observe(document.getElementById('content'), {subtree: true, childList: true, characterData: true});
    return true;)js");
  const std::size_t before = history().size();
  const std::string arrived = home_->path("Downloads/arrived.ps1");
  // Large enough that its hash takes a good part of a second, so its verdict comes to the page
  // after its announcement rather than in the same delivery, however busy the machine; the
  // rest of it is a hole, which takes no room on the disk.
  home_->write("Downloads/arrived.ps1", DangerousScript);
  // 400 << 20 is 419,430,400 bytes; the write and this resize both change the file.
  fs::resize_file(arrived, 400 << 20);
  ASSERT_TRUE(eventually([] { return run("return window.icons_seen.at(-1)") == "🚨"; }, 100));
  // The observer pushes an icon only when it differs from the last one, so this list means the row
  // showed the pending icon first and then the verdict, with nothing in between.
  EXPECT_EQ(run("return window.icons_seen"), nlohmann::json::parse(R"(["⏳", "🚨"])"));
  nlohmann::json rows = run(LiveGuardRows);
  // One row although the file changed twice, by the write and by the resize.
  ASSERT_EQ(rows.size(), 1u) << rows.dump();
  EXPECT_EQ(rows[0]["classes"], nlohmann::json::parse(R"(["lg-row", "bad"])"));
  EXPECT_EQ(rows[0]["name"], "arrived.ps1");
  EXPECT_EQ(rows[0]["title"], arrived);
  // A risky verdict comes with a non-empty reason text.
  EXPECT_FALSE(rows[0]["reason"].get<std::string>().empty());
  ASSERT_TRUE(eventually([&] { return !records_of("live-guard", before).empty(); }));
  EXPECT_EQ(records_of("live-guard", before), nlohmann::json::array({arrived}));

  // Stopped, the log stays; started again, the log is emptied and nothing subscribes twice:
  // a second risky file gives one row and one record, where a second subscription would
  // handle its result twice.
  click("#lg-toggle");
  ASSERT_TRUE(shows("#lg-toggle", "▶ Start auto-scanning"));
  // Stopping removes the status element altogether.
  EXPECT_EQ(run("return document.getElementById('lg-status')"), nullptr);
  // The stop keeps the row of the first file.
  EXPECT_EQ(run(LiveGuardRows).size(), 1u);
  click("#lg-toggle");
  ASSERT_TRUE(shows("#lg-toggle", "⏸ Stop watching"));
  // Starting again empties the log before any new file arrives.
  EXPECT_EQ(run(LiveGuardRows).size(), 0u);
  const std::size_t restarted = history().size();
  const std::string second = home_->path("Downloads/second.ps1");
  home_->write("Downloads/second.ps1", DangerousScript);
  ASSERT_TRUE(eventually([&] { return !records_of("live-guard", restarted).empty(); }));
  // Extra time after the first record, so a record that a second subscription would add has had
  // time to appear before the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(records_of("live-guard", restarted), nlohmann::json::array({second}));
  rows = run(LiveGuardRows);
  ASSERT_EQ(rows.size(), 1u) << rows.dump();
  EXPECT_EQ(rows[0]["icon"], "🚨");
  // Scrolls the panel into view so the screenshot shows it.
  run("document.getElementById('live-guard').scrollIntoView(); return true;");
  auto scanner = save_screenshot(*driver_, fs::path(QUORVANE_BINARY_DIR) / "e2e-scanner.png");
  ASSERT_TRUE(scanner);

  // Ends with the watch stopped, so later cases start from a stopped panel.
  click("#lg-toggle");
  ASSERT_TRUE(shows("#lg-toggle", "▶ Start auto-scanning"));
}

// A Downloads folder whose name is not UTF-8: the folder text the panel is given leads back
// to it, so the watch starts again after a stop, and a risky file arriving then is logged and
// recorded under it.
TEST_F(ScanningTabs, LiveGuardStartsAgainOnADownloadsFolderWhoseNameIsNotUtf8) {
  // The directory name ends in the byte 0xFF, which is not valid UTF-8.
  fs::create_directories(home_->path("D\xff"));
  // The user-dirs file in the scratch config names that directory as the download folder, so it
  // becomes the default that Live Guard watches.
  home_->write("config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/D\xff\"\n");
  // Whichever step fails, the watch ends and the next cases find the plain Downloads folder.
  struct Restore {
    // Runs when the case leaves its scope, also after a failed ASSERT returns early.
    ~Restore() {
      invoke("stop_folder_watch", nlohmann::json::object());
      fs::remove(home_->path("config/user-dirs.dirs"));
    }
  } restore;
  // A page loaded afresh has no folder chosen, so the first start watches the default.
  auto reloaded = driver_->post("refresh", nlohmann::json::object());
  ASSERT_TRUE(reloaded) << reloaded.error();
  // Waits for the reloaded page before clicking in it.
  ASSERT_TRUE(session_->wait_for_page());
  choose_tab("scanner");
  ASSERT_TRUE(shows("#lg-folder", "Defaults to your Downloads folder"));
  // The panel shows the 0xFF byte as the four characters \xFF, so the shown folder text differs
  // from the name on disk.
  const std::string shown = home_->path("D\\xFF");
  click("#lg-toggle");
  ASSERT_TRUE(shows("#lg-toggle", "⏸ Stop watching"));
  EXPECT_EQ(text_of("#lg-folder"), shown);
  // The second start is the one that goes by the escaped folder text the panel now holds; the
  // first used the default.
  click("#lg-toggle");
  ASSERT_TRUE(shows("#lg-toggle", "▶ Start auto-scanning"));
  click("#lg-toggle");
  ASSERT_TRUE(shows("#lg-toggle", "⏸ Stop watching"));
  // No error element: the start found the folder.
  EXPECT_EQ(text_of("#lg-error"), nullptr);
  EXPECT_EQ(text_of("#lg-status"),
            "🟢 Watching " + shown + " — new files are scanned automatically.");

  const std::size_t before = history().size();
  home_->write("D\xff/risky.ps1", DangerousScript);
  ASSERT_TRUE(eventually([&] { return !records_of("live-guard", before).empty(); }));
  // The history record names the file by the same escaped path the panel shows.
  EXPECT_EQ(records_of("live-guard", before), nlohmann::json::array({shown + "/risky.ps1"}));
  ASSERT_TRUE(eventually([] { return run(LiveGuardRows).size() == 1; }));
  nlohmann::json rows = run(LiveGuardRows);
  EXPECT_EQ(rows[0]["icon"], "🚨");
  EXPECT_EQ(rows[0]["title"], shown + "/risky.ps1");
  EXPECT_EQ(text_of("#lg-error"), nullptr);

  // Names holding a byte that is not UTF-8: each row shows the end of its own path, where a
  // cut at the escape's backslash would show both as "xE9.pdf.exe".
  const std::string program = "MZ" + std::string(100, ' ');
  // Two files starting with MZ and ending in .pdf.exe, whose names differ only before the escaped
  // byte.
  home_->write("D\xff/report\xe9.pdf.exe", program);
  home_->write("D\xff/invoice\xe9.pdf.exe", program);
  // Waits for three rows, with rows 0 and 1 showing the verdict icon.
  ASSERT_TRUE(eventually([] {
    nlohmann::json now = run(LiveGuardRows);
    return now.size() == 3 && now[0]["icon"] == "🚨" && now[1]["icon"] == "🚨";
  }));
  rows = run(LiveGuardRows);
  std::map<std::string, std::string> named;
  // Keyed by name, so the comparison ignores row order; each title is the full escaped path.
  for (const auto& row : rows) named[row["name"]] = row["title"];
  EXPECT_EQ(named, (std::map<std::string, std::string>{
                       {"risky.ps1", shown + "/risky.ps1"},
                       {"report\\xE9.pdf.exe", shown + "/report\\xE9.pdf.exe"},
                       {"invoice\\xE9.pdf.exe", shown + "/invoice\\xE9.pdf.exe"}}))
      << rows.dump();
  click("#lg-toggle");
  ASSERT_TRUE(shows("#lg-toggle", "▶ Start auto-scanning"));
}

TEST_F(ScanningTabs, AFailedStartShowsTheBackEndsTextAndKeepsLiveGuardStopped) {
  choose_tab("scanner");
  // The answer is a path that does not exist, so the later start fails.
  answer_next_chooser(home_->path("gone"));
  click("#lg-choose-folder");
  ASSERT_TRUE(shows("#lg-folder", home_->path("gone")));
  click("#lg-toggle");
  // The error text comes from the back end, and the toggle stays on its start label.
  ASSERT_TRUE(shows("#lg-error", "⚠️ Could not find that folder to watch."));
  EXPECT_EQ(text_of("#lg-toggle"), "▶ Start auto-scanning");
  // The error uses the same red as the legend's red entry.
  EXPECT_EQ(run("return getComputedStyle(document.getElementById('lg-error')).color"),
            "rgb(220, 38, 38)");
  // A cancelled chooser keeps the folder; a chosen one replaces it.
  answer_next_chooser("");
  click("#lg-choose-folder");
  // Without this wait, the unchanged folder text could be read before the chooser had run.
  ASSERT_TRUE(chooser_answered());
  EXPECT_EQ(text_of("#lg-folder"), home_->path("gone"));
  answer_next_chooser(downloads());
  click("#lg-choose-folder");
  ASSERT_TRUE(shows("#lg-folder", downloads()));
}

TEST_F(ScanningTabs, TheAutoStartCheckboxSavesThePreferenceWithoutStartingAWatch) {
  choose_tab("scanner");
  click("#lg-auto-start");
  // Reads the saved preference from the back end directly, polling until the click has been saved.
  ASSERT_TRUE(eventually([] {
    auto saved = invoke_tool("get_auto_start_live_guard", nlohmann::json::object());
    return saved && *saved == true;
  }));
  EXPECT_EQ(run("return document.getElementById('lg-auto-start').checked"), true);
  // Saving the preference does not start a watch.
  EXPECT_EQ(text_of("#lg-toggle"), "▶ Start auto-scanning");
  click("#lg-auto-start");
  // The second click saves false again, leaving the preference off for what follows.
  ASSERT_TRUE(eventually([] {
    auto saved = invoke_tool("get_auto_start_live_guard", nlohmann::json::object());
    return saved && *saved == false;
  }));
}

TEST_F(ScanningTabs, AChosenFileIsScannedAndRecorded) {
  const std::string chosen = home_->path("chosen/invoice.ps1");
  home_->write("chosen/invoice.ps1", DangerousScript);
  const std::size_t before = history().size();
  choose_tab("scanner");
  answer_next_chooser(chosen);
  click("#scan-file");
  // The chooser's path is scanned and judged a threat.
  ASSERT_TRUE(shows("#file-result h3", "🚨 Threat Detected — Do Not Open"));
  EXPECT_EQ(text_of("#file-path"), chosen);
  EXPECT_EQ(text_of("#file-result .traffic-light"), "🔴 DANGER");
  EXPECT_EQ(text_of("#file-result .advice"), "Delete the file and empty your Recycle Bin.");
  ASSERT_TRUE(eventually([&] { return !records_of("file", before).empty(); }));
  EXPECT_EQ(records_of("file", before), nlohmann::json::array({chosen}));
  // A cancel changes nothing.
  answer_next_chooser("");
  click("#scan-file");
  ASSERT_TRUE(chooser_answered());
  EXPECT_EQ(text_of("#file-path"), chosen);
  // Exactly the one record of the first scan; the cancelled chooser added none.
  EXPECT_EQ(history().size(), before + 1);
}

TEST_F(ScanningTabs, AChosenFolderRecordsEachDangerousFileInOrder) {
  home_->write("folder/a.ps1", DangerousScript);
  home_->write("folder/b.txt", CleanContents);
  home_->write("folder/c.ps1", DangerousScript);
  // The back end's own folder scan gives the expected dangerous list and its order; before is read
  // after it, so anything this direct call records is not counted.
  auto expected = invoke_tool("scan_folder", {{"path", home_->path("folder")}});
  ASSERT_TRUE(expected) << expected.error();
  ASSERT_EQ((*expected)["dangerous_files"].size(), 2u);
  const std::size_t before = history().size();
  choose_tab("scanner");
  answer_next_chooser(home_->path("folder"));
  click("#scan-folder");
  // All three files are counted, the clean one too.
  ASSERT_TRUE(shows("#folder-result .files-checked", "Files scanned: 3"));
  EXPECT_EQ(run("return [...document.querySelectorAll('#folder-result li')]"
                ".map((li) => li.textContent)"),
            (*expected)["dangerous_files"]);
  // Waits for both records, which must follow the back end's order.
  ASSERT_TRUE(eventually([&] { return records_of("folder-file", before).size() == 2; }));
  EXPECT_EQ(records_of("folder-file", before), (*expected)["dangerous_files"]);
}

TEST_F(ScanningTabs, ADroppedFileShowsItsResultWithTheHashLookupLinkThatOpensOutside) {
  const std::string dropped = home_->path("dropped/report.txt");
  home_->write("dropped/report.txt", CleanContents);
  // The file's hash comes from the back end's own scan of it.
  auto expected = invoke_tool("scan_file", {{"path", dropped}});
  ASSERT_TRUE(expected) << expected.error();
  const std::string hash = (*expected)["file_hash"];
  choose_tab("home");
  // Dropped while Home is showing; the result is then looked for on the scanner tab.
  ASSERT_TRUE(drop_onto_window({dropped}));
  choose_tab("scanner");
  ASSERT_TRUE(shows("#file-result h3", "✅ This File Looks Safe"));
  EXPECT_EQ(text_of("#file-path"), dropped);
  EXPECT_EQ(text_of("#file-result .file-hash"), hash);
  nlohmann::json link = run(R"js(
    const a = document.querySelector('#file-result a.hash-lookup');
    return [a.getAttribute('href'), a.target, a.rel, a.textContent];)js");
  // The lookup address is built from the configured host, the path /gui/file/ and the file's hash.
  const std::string address =
      "https://" + std::string(QUORVANE_HASH_LOOKUP_HOST) + "/gui/file/" + hash;
  EXPECT_EQ(link,
            nlohmann::json::array({address, "_blank", "noopener", "🔍 Look up on VirusTotal"}));
  // Scrolls the content to its bottom so the result is in the screenshot.
  run("const c = document.getElementById('content'); c.scrollTop = c.scrollHeight; return true;");
  ASSERT_TRUE(save_screenshot(*driver_, fs::path(QUORVANE_BINARY_DIR) / "e2e-file-result.png"));
  click("#file-result a.hash-lookup");
  // The log holding exactly this one line shows the click opened the address once, outside the
  // page.
  ASSERT_TRUE(eventually([&] { return read_text(opened_log()) == address + "\n"; }, 100))
      << read_text(opened_log());
  // The page stays where it was.
  auto url = driver_->get("url");
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(*url, "quorvane://localhost/");
}

TEST_F(ScanningTabs, TheInstallButtonShowsTheRefusalAndAChosenPhotoIsChecked) {
  // Called directly, the model setup is expected to fail; its error text is what the page must
  // show after the Install failed prefix.
  auto refusal = invoke_tool("deepfake_model_setup", nlohmann::json::object());
  ASSERT_FALSE(refusal);
  choose_tab("deepfake");
  EXPECT_EQ(text_of(".model-missing"),
            "⚪ AI model not installed — currently using metadata screening only.");
  EXPECT_EQ(text_of("#install-model"), "🧠 Enable the AI Deepfake Model (free, one-time)");
  click("#install-model");
  ASSERT_TRUE(shows("#install-message", "Install failed: " + refusal.error()));
  // The button stays usable after the failure.
  EXPECT_EQ(run("return document.getElementById('install-model').disabled"), false);

  const std::string photo = home_->path("photos/tiny.PNG");
  fs::create_directories(home_->path("photos"));
  // Writes the PNG bytes in binary mode under an upper-case .PNG extension.
  std::ofstream(photo, std::ios::binary)
      .write(reinterpret_cast<const char*>(TinyPng), sizeof TinyPng);
  const std::size_t before = history().size();
  answer_next_chooser(photo);
  click("#check-photo");
  // Waits for any heading rather than a given text, since either verdict is accepted below.
  ASSERT_TRUE(eventually(
      [] { return !run("return document.querySelector('#photo-result h3')").is_null(); }));
  EXPECT_EQ(text_of("#photo-path"), photo);
  EXPECT_EQ(text_of("#photo-badge"), "ℹ️ Metadata screening only (AI model not installed)");
  nlohmann::json heading = text_of("#photo-result h3");
  EXPECT_TRUE(heading == "✅ Likely Real" || heading == "🚨 Likely AI-Generated") << heading;
  ASSERT_TRUE(eventually([&] { return !records_of("photo", before).empty(); }));
  EXPECT_EQ(records_of("photo", before), nlohmann::json::array({photo}));
  // The recorded score follows the verdict: 10 for Likely Real, 70 otherwise.
  EXPECT_EQ(history().back()["risk_score"], heading == "✅ Likely Real" ? 10 : 70);
  auto deepfake = save_screenshot(*driver_, fs::path(QUORVANE_BINARY_DIR) / "e2e-deepfake.png");
  ASSERT_TRUE(deepfake);
}

TEST_F(ScanningTabs, AChosenTabOpensAtItsTop) {
  choose_tab("scanner");
  // Scrolling the scanner content to its bottom must move it off 0, so the reset seen after
  // switching tabs means something.
  EXPECT_NE(run("const c = document.getElementById('content'); c.scrollTop = c.scrollHeight;"
                "return c.scrollTop;"),
            0);
  choose_tab("deepfake");
  EXPECT_EQ(run("return document.getElementById('content').scrollTop"), 0);
}

// Last: what the earlier cases left on the page survives switching away and back.
TEST_F(ScanningTabs, ZzSwitchingTabsKeepsTheLogTheResultsAndTheInstallMessage) {
  choose_tab("scanner");
  // Captures what earlier cases left on the scanner and photo tabs before switching away.
  const nlohmann::json rows = run(LiveGuardRows);
  const nlohmann::json file = text_of("#file-result");
  const nlohmann::json folder = text_of("#folder-result");
  choose_tab("deepfake");
  const nlohmann::json install = text_of("#install-message");
  const nlohmann::json photo = text_of("#photo-result");
  // Asserted non-empty first, so the later comparisons cannot pass with null matching null.
  ASSERT_FALSE(rows.empty());
  ASSERT_FALSE(file.is_null());
  ASSERT_FALSE(folder.is_null());
  ASSERT_FALSE(install.is_null());
  ASSERT_FALSE(photo.is_null());
  // Goes through other tabs before coming back, so each tab's content is left and then shown
  // again.
  choose_tab("url");
  choose_tab("home");
  choose_tab("scanner");
  EXPECT_EQ(run(LiveGuardRows), rows);
  EXPECT_EQ(text_of("#file-result"), file);
  EXPECT_EQ(text_of("#folder-result"), folder);
  choose_tab("settings");
  choose_tab("deepfake");
  EXPECT_EQ(text_of("#install-message"), install);
  EXPECT_EQ(text_of("#photo-result"), photo);
}

}  // namespace

namespace {

// Only the test build reads queued chooser answers: the shipped one always opens the chooser.
TEST(ChooserQueue, IsReadOnlyByTheTestBuild) {
  // Searches each executable's bytes for the variable's name: it must be absent from the shipped
  // window and present in the automation build.
  constexpr std::string_view variable = "QUORVANE_TEST_CHOOSER_ANSWERS";
  EXPECT_EQ(read_text(QUORVANE_WINDOW_EXECUTABLE).find(variable), std::string::npos);
  EXPECT_NE(read_text(QUORVANE_AUTOMATION_EXECUTABLE).find(variable), std::string::npos);
}

}  // namespace
