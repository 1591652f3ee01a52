// The checking tabs and Settings in the real window, with the real back end behind the bridge:
// what each check shows, what it records in the history, the password generator, the history
// list and the scheduled scan. The cases share one window and run in their order.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "support/scan_test_support.h"
#include "window_suite.h"

namespace {

namespace fs = std::filesystem;

// A script that a folder scan flags, as the folder-scan tests use it.

class CheckingTabs : public WindowSuite {
 protected:
  // The session keeps WebKit's caches inside the scratch home too, where the password search
  // looks.
  static void SetUpTestSuite() {
    // The home is opened before the window starts, so that the window's profile lands in it from
    // its first write.
    open_home();
    start_window();
  }

  // Waits until the history holds one entry more than it held before the check (`before`),
  // and a moment longer to see that no second one follows.
  static nlohmann::json one_new_entry(std::size_t before) {
    // Waits for the history to grow past before. The pause after it lets a duplicate record
    // arrive, so that the size check can catch it.
    EXPECT_TRUE(eventually([&] { return history().size() > before; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    nlohmann::json entries = history();
    EXPECT_EQ(entries.size(), before + 1);
    // Returns a null json when nothing was recorded, in place of calling back() on an empty array.
    return entries.empty() ? nlohmann::json() : entries.back();
  }
};

// First: the page loaded the history at start-up, while it was still empty.
TEST_F(CheckingTabs, SettingsShowsNoScansOnAnEmptyHistory) {
  // This case relies on running first, before any check has written a record.
  ASSERT_TRUE(history().empty());
  choose_tab("settings");
  EXPECT_TRUE(shows("#no-history", "No scans logged yet."));
  // An empty history shows the message in place of the list, so the list element is absent.
  EXPECT_EQ(run("return document.getElementById('history-list') === null"), true);
  EXPECT_EQ(texts("#about p").at(0), "Version 0.9.0 (Beta)");
  EXPECT_EQ(run("return document.getElementById('scheduled-scan').checked"), false);
}

TEST_F(CheckingTabs, ALinkOfBlanksShowsTheBackEndsErrorAndRecordsNothing) {
  choose_tab("url");
  EXPECT_EQ(run("return document.getElementById('check-link').disabled"), true);
  type_into("#link-input", "   ");
  // Blanks enable the button, so the blank link reaches the back end, and its error is what the
  // page shows.
  EXPECT_EQ(run("return document.getElementById('check-link').disabled"), false);
  click("#check-link");
  EXPECT_TRUE(shows("#link-result .result", "⚠️ URL is empty"));
  EXPECT_EQ(run("return document.querySelector('#link-result .result').className"),
            "result threat");
  EXPECT_EQ(run("return document.querySelector('#link-result button') === null"), true);
  // Waits for half a second so that a late record of the blank link would have landed before the
  // check.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(history().empty());
}

TEST_F(CheckingTabs, APhishingLinkShowsTheThreatFormAndIsRecordedAsTyped) {
  const std::string link = " http://paypal-secure-login.verify-account.tk/signin ";
  // The back end is asked directly with the same link, spaces included, so that each shown field
  // can be compared with its answer.
  auto expected = invoke_tool("check_url", {{"url", link}});
  ASSERT_TRUE(expected) << expected.error();
  ASSERT_EQ((*expected)["safe"], false);
  choose_tab("url");
  type_into("#link-input", link);
  const std::size_t before = history().size();
  click("#check-link");
  ASSERT_TRUE(shows("#link-result h3", "🚨 Warning — Possible Scam"));
  nlohmann::json shown = run(R"js(
    const box = document.querySelector('#link-result .result');
    return {
      classes: box.className,
      light: box.querySelector('.traffic-light').textContent.trim(),
      risk: box.querySelector('.risk-line').textContent,
      reason: box.querySelector('.reason').textContent,
      label: box.querySelector('.list-label').textContent,
      findings: [...box.querySelectorAll('.finding-list li')].map((li) => li.textContent),
      advice: box.querySelector('.advice').textContent,
      copy: box.querySelector('button').textContent.trim()
    };)js");
  const int risk = (*expected)["risk_score"];
  EXPECT_EQ(shown["classes"], "result threat");
  EXPECT_EQ(shown["light"], "🔴 DANGER");
  EXPECT_EQ(shown["risk"], "Risk score: " + std::to_string(risk) + "/100");
  EXPECT_EQ(shown["reason"], (*expected)["reason"]);
  EXPECT_EQ(shown["label"], "What we found:");
  EXPECT_EQ(shown["findings"], (*expected)["findings"]);
  EXPECT_EQ(shown["advice"], "Do not click it or enter any personal information.");
  EXPECT_EQ(shown["copy"], "📋 Copy Result");
  nlohmann::json entry = one_new_entry(before);
  EXPECT_EQ(entry["type"], "url");
  // The record keeps the link exactly as typed, with its leading and trailing spaces.
  EXPECT_EQ(entry["target"], link);
  EXPECT_EQ(entry["risk_score"], risk);
  EXPECT_EQ(entry["safe"], false);
}

// This case relies on the phishing link and its result from the case before. The input is absent
// while Settings is shown, so the state has to survive the tab being removed.
TEST_F(CheckingTabs, SwitchingToSettingsAndBackKeepsTheLinkAndItsResult) {
  choose_tab("url");
  const nlohmann::json before =
      run("return [document.getElementById('link-input').value,"
          " document.getElementById('link-result').textContent]");
  choose_tab("settings");
  EXPECT_EQ(run("return document.getElementById('link-input') === null"), true);
  choose_tab("url");
  EXPECT_EQ(run("return [document.getElementById('link-input').value,"
                " document.getElementById('link-result').textContent]"),
            before);
  EXPECT_EQ(before[0], " http://paypal-secure-login.verify-account.tk/signin ");
}

TEST_F(CheckingTabs, AMessageOfBlanksKeepsTheCheckButtonDisabled) {
  choose_tab("message");
  // Only blanks keep Check disabled, while Scan Clipboard stays enabled; one visible character
  // enables Check.
  paste_into("#message-input", "   \n\t  \n ");
  EXPECT_EQ(run("return document.getElementById('check-message').disabled"), true);
  EXPECT_EQ(run("return document.getElementById('scan-clipboard').disabled"), false);
  type_into("#message-input", " x");
  EXPECT_EQ(run("return document.getElementById('check-message').disabled"), false);
}

TEST_F(CheckingTabs, AScamMessageShowsItsCategoriesAndRecordsItsFirst60Characters) {
  const std::string message =
      "URGENT: You have won a prize! Pay the processing fee by gift card today or your "
      "account will be suspended. Reply now.";
  auto expected = invoke_tool("check_message", {{"message", message}});
  ASSERT_TRUE(expected) << expected.error();
  ASSERT_EQ((*expected)["categories"].size(), 3u);
  choose_tab("message");
  paste_into("#message-input", message);
  const std::size_t before = history().size();
  click("#check-message");
  ASSERT_TRUE(shows("#message-result h3", "🚨 Suspicious Message Detected"));
  nlohmann::json tags = texts("#message-result .tag");
  // The tags are sorted because only their set is checked, not their order.
  std::sort(tags.begin(), tags.end());
  EXPECT_EQ(tags, nlohmann::json::parse(R"(["Advance Fee", "Financial", "Urgency"])"));
  EXPECT_EQ(texts("#message-result .risk-line").at(0),
            "Scam probability: " + std::to_string((*expected)["risk_score"].get<int>()) + "%");
  EXPECT_EQ(texts("#message-result .verdict").at(0), (*expected)["verdict"]);
  EXPECT_EQ(texts("#message-result .finding-list li"), (*expected)["findings"]);
  nlohmann::json entry = one_new_entry(before);
  EXPECT_EQ(entry["type"], "message");
  // The message is all ASCII, so 60 bytes here equal the page's 60 UTF-16 units.
  EXPECT_EQ(entry["target"], message.substr(0, 60));
  EXPECT_EQ(entry["risk_score"], (*expected)["risk_score"]);
  EXPECT_EQ(entry["safe"], (*expected)["safe"]);
}

// An emoji whose first half is the 60th UTF-16 unit is left out whole, so the record arrives.
TEST_F(CheckingTabs, AMessageCutAtAnEmojiIsStillRecorded) {
  // The 59 'a's fill units 1–59, and the emoji's surrogate pair takes units 60 and 61. Cutting at
  // 60 would split it, so the target is the 59 'a's alone.
  const std::string head(59, 'a');
  const std::string message = head + "😀 you have won, pay the processing fee";
  choose_tab("message");
  paste_into("#message-input", message);
  const std::size_t before = history().size();
  click("#check-message");
  nlohmann::json entry = one_new_entry(before);
  EXPECT_EQ(entry["type"], "message");
  EXPECT_EQ(entry["target"], head);
}

// "📋 Copy Result" puts the link's report on the clipboard, and "📋 Scan Clipboard" checks
// whatever the clipboard holds as a message.
TEST_F(CheckingTabs, ScanClipboardChecksTheCopiedLinkReportAsAMessage) {
  choose_tab("url");
  // This case relies on the phishing result still shown on the link tab.
  ASSERT_EQ(run("return document.querySelector('#link-result .copy-btn') !== null"), true);
  click("#link-result .copy-btn");
  ASSERT_TRUE(eventually([] { return bool(driver_->get("alert/text")); }));
  EXPECT_EQ(*driver_->get("alert/text"), "Result copied to clipboard!");
  // The copy confirmation is an alert; it is accepted here so the page can go on.
  ASSERT_TRUE(driver_->post("alert/accept", nlohmann::json::object()));
  // The report's first line is built in the page from the link as it stands, so only its start is
  // checked against the pasted text.
  const std::string report =
      run("return '🛡️ Quorvane Link Check: ' + document.getElementById('link-input').value");
  choose_tab("message");
  const std::size_t before = history().size();
  click("#scan-clipboard");
  nlohmann::json entry = one_new_entry(before);
  const std::string pasted = run("return document.getElementById('message-input').value");
  EXPECT_TRUE(pasted.starts_with(report + "\n")) << pasted;
  EXPECT_EQ(entry["type"], "message");
  // The slice runs in the page, so the 60 units are counted in UTF-16 just as the page counts
  // them, across the report's emoji.
  EXPECT_EQ(entry["target"], run("return arguments[0].slice(0, 60)", {pasted}));
  EXPECT_EQ(run("return document.querySelector('#message-result .result') !== null"), true);
}

TEST_F(CheckingTabs, AConversationShowsItsContradictionHeadingAndCounts) {
  const std::string thread =
      "Hello dear, I am writing from Lagos, Nigeria.\n---\nYou can reach me at +235 662 341 "
      "897.\n---\nPlease wire $5 million USD to my DBS account.";
  auto expected = invoke_tool("check_consistency", {{"thread", thread}});
  ASSERT_TRUE(expected) << expected.error();
  ASSERT_EQ((*expected)["contradictions"].size(), 1u);
  choose_tab("thread");
  // The example placeholder must begin right after the lead sentence "Paste the full conversation
  // here. ".
  EXPECT_EQ(run("return document.getElementById('thread-input').placeholder")
                .get<std::string>()
                .find("Example:\\n\\nHello dear"),
            std::string("Paste the full conversation here. ").size());
  paste_into("#thread-input", thread);
  const std::size_t before = history().size();
  click("#check-thread");
  ASSERT_TRUE(shows("#thread-result h3", "🚨 1 contradiction found"));
  const int risk = (*expected)["risk_score"];
  EXPECT_EQ(texts("#thread-result .risk-line").at(0),
            "Messages analyzed: 3 · Risk score: " + std::to_string(risk) + "/100");
  EXPECT_EQ(texts("#thread-result .list-label"),
            nlohmann::json::parse(R"(["What doesn't add up:", "Signals we extracted:"])"));
  nlohmann::json entry = one_new_entry(before);
  EXPECT_EQ(entry["type"], "thread");
  EXPECT_EQ(entry["target"], "Thread with 3 messages");
  EXPECT_EQ(entry["risk_score"], risk);
}

// The password is recorded as "(redacted)" and is found in no file of the profile, caches
// and the window's own log included.
TEST_F(CheckingTabs, APasswordCheckRecordsNoPasswordAnywhere) {
  const std::string password = "Quokka!Zebra-7731-Lantern";
  auto expected = invoke_tool("check_password", {{"password", password}});
  ASSERT_TRUE(expected) << expected.error();
  const int score = (*expected)["score"];
  choose_tab("password");
  EXPECT_EQ(run("const f = document.getElementById('password-input');"
                " return [f.type, f.autocomplete]"),
            nlohmann::json::parse(R"(["text", "off"])"));
  type_into("#password-input", password);
  const std::size_t before = history().size();
  click("#check-password");
  // Waits for the score line to appear before reading it, as the result arrives asynchronously.
  ASSERT_TRUE(eventually([] {
    auto score = driver_->run(
        "const e = document.querySelector('#password-result .risk-line');"
        " return e ? e.textContent : null");
    return score && score->is_string();
  }));
  EXPECT_EQ(texts("#password-result .risk-line").at(0), "Score: " + std::to_string(score) + "/100");
  EXPECT_EQ(run("return document.querySelector('#password-result .result').className"), "result");
  nlohmann::json entry = one_new_entry(before);
  EXPECT_EQ(entry["type"], "password");
  EXPECT_EQ(entry["target"], "(redacted)");
  // The record turns the strength into risk: for example, a score of 72 gives risk 28 and safe
  // true, since 72 ≥ 60.
  EXPECT_EQ(entry["risk_score"], 100 - score);
  EXPECT_EQ(entry["safe"], score >= 60);
  std::size_t files = 0;
  // Walks every regular file under the scratch home, which holds the profile and caches too. The
  // count after it shows the walk actually read more than one file.
  for (const auto& file : fs::recursive_directory_iterator(home_->root())) {
    if (!file.is_regular_file()) continue;
    ++files;
    EXPECT_EQ(read_text(file.path()).find(password), std::string::npos) << file.path();
  }
  EXPECT_GT(files, 1u);
}

TEST_F(CheckingTabs, GeneratesPasswordsOfTheBackEndsBoundedLength) {
  // Generating passwords must add nothing to the history; the count is compared at the end.
  const std::size_t recorded = history().size();
  choose_tab("password");
  EXPECT_EQ(run("return document.getElementById('generator-length').value"), "16");
  struct Case {
    std::string length;
    std::size_t characters;
  };
  // A requested 8 comes back as 12 characters, raised to the back end's lower bound, while 64
  // stays 64.
  const Case cases[] = {{"8", 12}, {"64", 64}};
  std::string last;
  for (const Case& c : cases) {
    type_into("#generator-length", c.length);
    click("#generate-password");
    ASSERT_TRUE(eventually([&] {
      auto shown = driver_->run(
          "const e = document.getElementById('generated-password'); return e ? e.textContent : ''");
      // Waits for a non-empty password that differs from the last one, so a stale value is never
      // measured.
      return shown && shown->get<std::string>() != last && !shown->get<std::string>().empty();
    }));
    last = run("return document.getElementById('generated-password').textContent");
    EXPECT_EQ(last.size(), c.characters) << c.length;
  }
  // An empty field sends null, which the bridge refuses: the last password stays. The field
  // is emptied by two backspaces after its "64".
  auto erased = driver_->type_into("#generator-length", "\uE003\uE003");
  ASSERT_TRUE(erased) << erased.error();
  EXPECT_EQ(run("return document.getElementById('generator-length').value"), "");
  click("#generate-password");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(run("return document.getElementById('generated-password').textContent"), last);
  EXPECT_EQ(history().size(), recorded);
}

// The test build's page is the shipped one: the test stands in for the window's interval
// timer, so that the 30-minute period is seen as requested and its ticks come every second.
TEST_F(CheckingTabs, TheScheduledScanRunsTheDownloadsScanOnEachTick) {
  const std::string dangerous = home_->path("Downloads/x.ps1");
  // The script is put in Downloads so the scheduled scan finds it there.
  home_->write("Downloads/x.ps1", DangerousScript);
  choose_tab("settings");
  // The wrapper records each requested period and runs the tick every 1000 ms. It is installed
  // before the box is ticked, since ticking the box calls setInterval.
  run(R"js(
    window.requested_periods = [];
    window.real_set_interval = window.setInterval;
    window.setInterval = (tick, period, ...rest) => {
      window.requested_periods.push(period);
      return window.real_set_interval(tick, 1000, ...rest);
    };
    return true;)js");
  const std::size_t before = history().size();
  click("#scheduled-scan");
  ASSERT_TRUE(eventually([&] { return history().size() > before; }));
  // The second click unchecks the box, and the real setInterval is put back after it.
  click("#scheduled-scan");
  run("window.setInterval = window.real_set_interval; return true;");
  // 1,800,000 ms is the 30-minute period the page asked for.
  EXPECT_EQ(run("return window.requested_periods"), nlohmann::json::array({1'800'000}));
  nlohmann::json entries = history();
  EXPECT_EQ(entries.back()["type"], "downloads-file");
  EXPECT_EQ(entries.back()["target"], dangerous);
  EXPECT_EQ(entries.back()["risk_score"], 70);
  EXPECT_EQ(entries.back()["safe"], false);
  // Unchecked, the box stops the ticks.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(history().size(), entries.size());
  EXPECT_EQ(run("return document.getElementById('scheduled-scan').checked"), false);
}

TEST_F(CheckingTabs, LoadHistoryListsTheEntriesInStoredOrder) {
  choose_tab("settings");
  click("#load-history");
  nlohmann::json stored = history();
  ASSERT_TRUE(eventually([&] {
    auto rows = driver_->run("return document.querySelectorAll('#history-list li').length");
    return rows && *rows == stored.size();
  }));
  nlohmann::json rows = run(R"js(
    return [...document.querySelectorAll('#history-list li')].map((row) => [
      row.querySelector('.history-timestamp').textContent,
      row.querySelector('.history-type').textContent,
      row.querySelector('.history-target').textContent,
      row.querySelector('.history-score').textContent.trim()]);)js");
  ASSERT_EQ(rows.size(), stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    // The timestamp is shown as the raw stored integer, and the score with "/100" appended.
    EXPECT_EQ(rows[i][0], std::to_string(stored[i]["timestamp"].get<long long>())) << i;
    EXPECT_EQ(rows[i][1], stored[i]["type"]) << i;
    EXPECT_EQ(rows[i][2], stored[i]["target"]) << i;
    EXPECT_EQ(rows[i][3], std::to_string(stored[i]["risk_score"].get<int>()) + "/100") << i;
  }
  // The first stored row is the phishing link, since the blank link recorded nothing.
  EXPECT_EQ(rows[0][1], "url");
  EXPECT_EQ(run("return getComputedStyle(document.getElementById('history-list')).maxHeight"),
            "300px");
}

// A history changed outside the program shows the entries that passed the check, then the
// warning, last. The file is put back afterwards.
TEST_F(CheckingTabs, LoadHistoryShowsTheIntegrityWarningLast) {
  const std::string file = home_->path("data/Quorvane/history.json");
  const std::string original = home_->read("data/Quorvane/history.json");
  nlohmann::json changed = nlohmann::json::parse(original);
  // The third entry (index 2) is changed, so at least three must exist.
  ASSERT_GE(changed.size(), 3u);
  changed[2]["target"] = "changed by hand";
  home_->write("data/Quorvane/history.json", changed.dump(2));
  choose_tab("settings");
  click("#load-history");
  ASSERT_TRUE(eventually([] {
    auto rows = driver_->run("return document.querySelectorAll('#history-list li').length");
    return rows && *rows == 3;
  }));
  nlohmann::json types = texts("#history-list .history-type");
  EXPECT_EQ(types, nlohmann::json::parse(R"(["url", "message", "integrity-warning"])"));
  EXPECT_EQ(texts("#history-list .history-target").back(),
            "History was modified outside Quorvane at entry #2. Older entries after that "
            "point have been hidden.");
  EXPECT_EQ(run("return getComputedStyle(document.querySelector('#history-list li:last-child"
                " .history-score')).color"),
            "rgb(220, 38, 38)");
  // Writes the original text back so the history file is as it was before this case.
  home_->write("data/Quorvane/history.json", original);
}

}  // namespace
