/*
 * Drives the history, preference and stats commands through invoke_command inside a scratch home
 * and checks their replies exactly. log_scan_event checks its four arguments in a fixed order
 * before it writes anything. get_scan_history replies the stored entries as compact JSON, or a
 * single integrity warning when the file was damaged; the next event logged after that sets the
 * damaged file aside and starts a new history. The auto-start flag is read and written through the
 * config folder that app_with_config_folder points into the scratch home. Data files that are not
 * regular files are never read or waited on.
 */
#include <gtest/gtest.h>

#include "history/history_test_support.h"
#include "lib/invoke_test_support.h"
#include "support/data_file_fixtures.h"
#include "support/scratch_home.h"

namespace {

using nlohmann::json;

// A path relative to the scratch home, inside the folder that app_with_config_folder reports.
const char* const PrefsFile = "config/com.lumarkle.quorvane/prefs.json";

// The lambda captures home by reference, so the returned handle must not outlive that ScratchHome.
AppHandle app_with_config_folder(const ScratchHome& home) {
  AppHandle app;
  app.app_config_folder = [&home]() -> Result<std::string> {
    return home.path("config/com.lumarkle.quorvane");
  };
  return app;
}

InvokeReply reply_of(const std::string& name, json payload, AppHandle app = {}) {
  auto outcome = invoke_command(name, std::move(payload), std::move(app));
  EXPECT_TRUE(outcome.handled) << name;
  EXPECT_TRUE(outcome.reply) << name;
  return outcome.reply.value_or(InvokeReply{false, "no reply"});
}

TEST(HistoryCommands, LogsEventsAndRepliesTheCheckedHistoryCompactly) {
  ScratchHome home;
  // The largest u32 risk score, which checks that the full range survives the write and read back.
  InvokeReply logged = reply_of("log_scan_event", {{"eventType", "live-guard"},
                                                   {"target", "/tmp/a"},
                                                   {"riskScore", 4294967295u},
                                                   {"safe", false}});
  EXPECT_TRUE(logged.success);
  EXPECT_EQ(logged.body, "null");
  InvokeReply listed = reply_of("get_scan_history", json::object());
  ASSERT_TRUE(listed.success);
  json entries = json::parse(listed.body);
  ASSERT_EQ(entries.size(), 1u);
  const json& entry = entries[0];
  // Keys come out sorted and with no spaces. sig and timestamp differ from run to run, so they are
  // copied from the parsed entry and everything else is matched exactly.
  EXPECT_EQ(listed.body, "[{\"risk_score\":4294967295,\"safe\":false,\"sig\":\"" +
                             entry["sig"].get<std::string>() +
                             "\",\"target\":\"/tmp/a\",\"timestamp\":" + entry["timestamp"].dump() +
                             ",\"type\":\"live-guard\"}]");
}

TEST(HistoryCommands, RefusesBadArgumentsAndLogsNothing) {
  struct Case {
    json payload;
    std::string refusal;
  };
  // Every case starts from this valid payload and removes or replaces one key.
  const json good = {{"eventType", "file"}, {"target", "a"}, {"riskScore", 5u}, {"safe", true}};
  auto without = [&good](const char* key) {
    json payload = good;
    payload.erase(key);
    return payload;
  };
  auto with = [&good](const char* key, json value) {
    json payload = good;
    payload[key] = std::move(value);
    return payload;
  };
  const std::string prefix = "invalid args `";
  const Case cases[] = {
      {without("eventType"), prefix + "eventType` for command `log_scan_event`: command "
                                      "log_scan_event missing required key eventType"},
      {with("target", 3), prefix + "target` for command `log_scan_event`: invalid type: "
                                   "integer `3`, expected a string"},
      {with("riskScore", -1), prefix + "riskScore` for command `log_scan_event`: invalid value: "
                                       "integer `-1`, expected u32"},
      {with("riskScore", 4294967296u), prefix +
                                           "riskScore` for command `log_scan_event`: "
                                           "invalid value: integer `4294967296`, expected u32"},
      {with("riskScore", 12.5), prefix + "riskScore` for command `log_scan_event`: invalid "
                                         "type: floating point `12.5`, expected u32"},
      {with("safe", "yes"), prefix + "safe` for command `log_scan_event`: invalid type: string "
                                     "\"yes\", expected a boolean"},
      // The first failing argument in the table's order is the one reported.
      {{{"safe", 1}, {"riskScore", -1}},
       prefix + "eventType` for command `log_scan_event`: "
                "command log_scan_event missing required key "
                "eventType"},
  };
  // Each case gets a fresh home, so the absence of the history file proves that the refused call
  // wrote nothing.
  for (const Case& c : cases) {
    ScratchHome home;
    InvokeReply reply = reply_of("log_scan_event", c.payload);
    EXPECT_FALSE(reply.success) << c.payload.dump();
    EXPECT_EQ(reply.body, c.refusal);
    EXPECT_FALSE(std::filesystem::exists(home.path(HistoryFile)));
  }
}

TEST(HistoryCommands, RejectsAnEventThatCouldNotBeWritten) {
  ScratchHome home;
  // A plain file at data/Quorvane blocks the write. The failure comes back as a rejection prefixed
  // "Failed to write history: ".
  home.write("data/Quorvane", "a file where the product folder belongs");
  InvokeReply reply = reply_of(
      "log_scan_event", {{"eventType", "url"}, {"target", "x"}, {"riskScore", 1}, {"safe", true}});
  EXPECT_FALSE(reply.success);
  EXPECT_TRUE(reply.body.starts_with("Failed to write history: ")) << reply.body;
}

json log_payload(const char* target) {
  return {{"eventType", "file"}, {"target", target}, {"riskScore", 7}, {"safe", true}};
}

// Two logged events give a real history file, which damaged_histories alters in several ways.
TEST(HistoryCommands, ReportADamagedHistoryAndKeepItBesideTheNextOne) {
  ScratchHome written;
  for (const char* target : {"/tmp/a", "/tmp/b"}) reply_of("log_scan_event", log_payload(target));
  for (const DamagedHistory& damaged : damaged_histories(written.read(HistoryFile))) {
    ScratchHome home;
    home.write(HistoryFile, damaged.text);
    InvokeReply listed = reply_of("get_scan_history", json::object());
    EXPECT_TRUE(listed.success);
    // Damage is reported as one made-up entry rather than an error: risk 100, unsafe, empty sig,
    // timestamp 0 and type integrity-warning.
    EXPECT_EQ(listed.body,
              "[{\"risk_score\":100,\"safe\":false,\"sig\":\"\",\"target\":\"History was "
              "modified outside Quorvane at entry #0. Older entries after that point have been "
              "hidden.\",\"timestamp\":0,\"type\":\"integrity-warning\"}]")
        << damaged.name;

    // Logging after damage succeeds. Exactly one copy keeps the damaged text byte for byte, under
    // a name is_damaged_copy_name accepts, and the new history holds only the new entry.
    EXPECT_EQ(reply_of("log_scan_event", log_payload("/tmp/c")).body, "null") << damaged.name;
    auto copies = damaged_copies(home);
    ASSERT_EQ(copies.size(), 1u) << damaged.name;
    EXPECT_TRUE(is_damaged_copy_name(copies.begin()->first)) << copies.begin()->first;
    EXPECT_EQ(copies.begin()->second, damaged.text) << damaged.name;
    json entries = json::parse(reply_of("get_scan_history", json::object()).body);
    ASSERT_EQ(entries.size(), 1u) << damaged.name;
    EXPECT_EQ(entries[0]["target"], "/tmp/c");
  }
}

TEST(HistoryPrefsCommands, NeitherBlockOnNorReadDataFilesThatAreNoRegularFiles) {
  // For each kind, the history file and the prefs file are both made unreadable in the same way.
  for (const UnreadableDataFile& kind : UnreadableDataFiles) {
    ScratchHome home;
    AppHandle app = app_with_config_folder(home);
    make_unreadable_data_file(kind, home.path(HistoryFile));
    make_unreadable_data_file(kind, home.path(PrefsFile));
    // Listing gives an empty array, but logging has to read the file first and so fails with the
    // kind's read error. The flag reads false, setting it still succeeds, and it then reads back
    // true.
    EXPECT_EQ(reply_of("get_scan_history", json::object()).body, "[]") << kind.name;
    InvokeReply logged = reply_of("log_scan_event", log_payload("/tmp/a"));
    EXPECT_FALSE(logged.success) << kind.name;
    EXPECT_EQ(logged.body, std::string("Failed to read history: ") + kind.read_error);
    EXPECT_EQ(reply_of("get_auto_start_live_guard", json::object(), app).body, "false")
        << kind.name;
    EXPECT_EQ(reply_of("set_auto_start_live_guard", {{"enabled", true}}, app).body,
              "\"Auto-start enabled\"")
        << kind.name;
    EXPECT_EQ(reply_of("get_auto_start_live_guard", json::object(), app).body, "true") << kind.name;
  }
}

TEST(PrefsCommands, ReadNoFlagFromAFileWithBytesAfterItsObject) {
  ScratchHome home;
  AppHandle app = app_with_config_folder(home);
  using namespace std::string_literals;
  // The s suffix keeps the embedded NUL and the text after it. With bytes after the object the
  // file is not accepted, and the flag reads as its default false.
  home.write(PrefsFile, "{\"auto_start_live_guard\": true}\0 more text"s);
  EXPECT_EQ(reply_of("get_auto_start_live_guard", json::object(), app).body, "false");
}

TEST(PrefsCommands, StoreAndReportTheAutoStartFlag) {
  ScratchHome home;
  AppHandle app = app_with_config_folder(home);
  EXPECT_EQ(reply_of("get_auto_start_live_guard", json::object(), app).body, "false");
  struct Step {
    bool enabled;
    std::string reply;
    std::string read_back;
  };
  // Enabling twice gives the same reply and the same value. Replies are JSON strings, and reads
  // are JSON booleans.
  const Step steps[] = {{true, "\"Auto-start enabled\"", "true"},
                        {true, "\"Auto-start enabled\"", "true"},
                        {false, "\"Auto-start disabled\"", "false"}};
  for (const Step& step : steps) {
    InvokeReply reply = reply_of("set_auto_start_live_guard", {{"enabled", step.enabled}}, app);
    EXPECT_TRUE(reply.success);
    EXPECT_EQ(reply.body, step.reply);
    EXPECT_EQ(reply_of("get_auto_start_live_guard", json::object(), app).body, step.read_back);
  }
}

TEST(PrefsCommands, RejectsAMissingFlagAndAnUncreatableFolder) {
  ScratchHome home;
  AppHandle app = app_with_config_folder(home);
  InvokeReply missing = reply_of("set_auto_start_live_guard", json::object(), app);
  EXPECT_FALSE(missing.success);
  EXPECT_EQ(missing.body,
            "invalid args `enabled` for command `set_auto_start_live_guard`: command "
            "set_auto_start_live_guard missing required key enabled");
  // A plain file where the config folder belongs makes creating the folder fail. The reply carries
  // the OS error text.
  home.write("config/com.lumarkle.quorvane", "a file where the folder belongs");
  InvokeReply blocked = reply_of("set_auto_start_live_guard", {{"enabled", true}}, app);
  EXPECT_FALSE(blocked.success);
  EXPECT_EQ(blocked.body, "Failed to create config dir: Not a directory (os error 20)");
}

// The figures are fixed, in sorted key order, with models_loaded false when no classifier is
// present.
TEST(StatsCommand, RepliesTheFixedFiguresWithNoClassifier) {
  ScratchHome home;
  InvokeReply reply = reply_of("get_stats", json::object());
  EXPECT_TRUE(reply.success);
  EXPECT_EQ(reply.body,
            "{\"detection_engine\":\"static-heuristic-v3 + on-demand-ViT\",\"files_scanned\":0,"
            "\"models_loaded\":false,\"scheduled_scan_active\":false,\"threats_detected\":0,"
            "\"version\":\"0.9.0\"}");
}

// These commands read no arguments, so null, arrays, strings and objects with unknown keys are all
// accepted.
TEST(ArgumentFreeCommands, AcceptAnyPayload) {
  ScratchHome home;
  for (const char* name :
       {"get_stats", "get_scan_history", "get_auto_start_live_guard", "deepfake_model_status"}) {
    for (const json& payload :
         {json(nullptr), json::array({1}), json("text"), json({{"unread", true}})}) {
      InvokeReply reply = reply_of(name, payload, app_with_config_folder(home));
      EXPECT_TRUE(reply.success) << name << " " << payload.dump();
    }
  }
}

}  // namespace
