/*
 * Tests the history store end to end inside a scratch home. Each append reads the file, chains a
 * new signed entry from the last element, keeps the newest 500 entries and rewrites the file.
 * checked_history verifies the chain and replies with the passing entries, followed by a warning
 * at the first one that fails, without changing the file. A damaged file is reported, then kept
 * under a timestamped damaged- name when the next append starts afresh. Unreadable entries,
 * fallback folders, failed writes and descriptor exhaustion are covered as well.
 */
#include "history/history_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>

#include "history/history_chain.h"
#include "history/history_test_support.h"
#include "support/data_file_fixtures.h"
#include "support/forked_children.h"
#include "support/user_account.h"

namespace {

using nlohmann::json;

// Compares the exact file text: members sorted by key, two-space indent, and a sig hashed from 64
// zeros over the canonical text carrying the entry's own timestamp.
TEST(HistoryStore, FirstAppendWritesOneEntryChainedFromZeros) {
  ScratchHome home;
  auto before = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  history::append_history_entry("file", "/home/u/a.exe", 80, false);
  json entries = history_file(home);
  ASSERT_EQ(entries.size(), 1u);
  const json& entry = entries[0];
  std::uint64_t timestamp = entry["timestamp"].get<std::uint64_t>();
  // The timestamp is read from the file because the store sets it. It must not be earlier than the
  // second taken just before the append.
  EXPECT_GE(timestamp, static_cast<std::uint64_t>(before));
  std::string canonical =
      R"({"type":"file","target":"/home/u/a.exe","risk":80,"safe":false,"ts":)" +
      std::to_string(timestamp) + "}";
  std::string sig = history::chain_hash(std::string(64, '0'), canonical);
  EXPECT_EQ(home.read(HistoryFile),
            "[\n  {\n    \"risk_score\": 80,\n    \"safe\": false,\n"
            "    \"sig\": \"" +
                sig +
                "\",\n"
                "    \"target\": \"/home/u/a.exe\",\n"
                "    \"timestamp\": " +
                std::to_string(timestamp) +
                ",\n"
                "    \"type\": \"file\"\n  }\n]");
  EXPECT_EQ(history::checked_history(), entries);
}

TEST(HistoryStore, KeepsQuotesAndBackslashesInTargetsVerifiable) {
  ScratchHome home;
  const std::string target = R"(C:\Users\"quoted"\file.exe)";
  history::append_history_entry("file", target, 4294967295u, true);
  // The file escapes quotes and backslashes as JSON does. The entry still verifies because the
  // canonical text escapes them the same way. 4294967295 must also come back as that same integer.
  EXPECT_NE(home.read(HistoryFile).find(R"("target": "C:\\Users\\\"quoted\"\\file.exe")"),
            std::string::npos);
  json reply = history::checked_history();
  ASSERT_EQ(reply.size(), 1u);
  EXPECT_EQ(reply[0]["target"], target);
  EXPECT_EQ(reply[0]["risk_score"].dump(), "4294967295");
  EXPECT_NE(home.read(HistoryFile).find("\"risk_score\": 4294967295,"), std::string::npos);
}

// For each field, changing entry 3 of 6 must give entries 0 to 2, then a warning at 3. A string
// put in place of the risk number must be caught as well.
TEST(HistoryStore, ReportsAChangedFieldAtTheChangedEntry) {
  struct Case {
    const char* key;
    json value;
  };
  const Case cases[] = {{"risk_score", 99}, {"safe", true},  {"target", "changed"},
                        {"timestamp", 1},   {"type", "url"}, {"risk_score", "3"}};
  for (const Case& c : cases) {
    ScratchHome home;
    append_numbered_entries(0, 6);
    json entries = history_file(home);
    json changed = entries;
    changed[3][c.key] = c.value;
    write_history_file(home, changed);
    EXPECT_EQ(history::checked_history(), passed_then_warning(entries, 3)) << c.key;
    // The check leaves the file as it found it.
    EXPECT_EQ(history_file(home), changed);
  }
}

// Any entry-0 sig other than the exact lowercase hash fails, so the reply is the warning alone,
// with no entries before it.
TEST(HistoryStore, ReportsABrokenFirstSignatureAtEntryZero) {
  struct Case {
    const char* name;
    void (*change)(json& first);
  };
  const Case cases[] = {
      {"removed", [](json& first) { first.erase("sig"); }},
      {"upper case",
       [](json& first) {
         std::string sig = first["sig"];
         for (char& ch : sig) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
         first["sig"] = sig;
       }},
      {"empty", [](json& first) { first["sig"] = ""; }},
      {"a number", [](json& first) { first["sig"] = 12; }},
  };
  for (const Case& c : cases) {
    ScratchHome home;
    append_numbered_entries(0, 3);
    json entries = history_file(home);
    c.change(entries[0]);
    write_history_file(home, entries);
    EXPECT_EQ(history::checked_history(), json::array({expected_warning(0)})) << c.name;
  }
}

// Without entry 2, entry 3 carries a sig chained from a sig no longer before it. The reply is
// entries 0 and 1, then a warning at index 2.
TEST(HistoryStore, ReportsADeletedMiddleEntryAtTheEntryAfterIt) {
  ScratchHome home;
  append_numbered_entries(0, 5);
  json entries = history_file(home);
  json without = entries;
  without.erase(2);
  write_history_file(home, without);
  EXPECT_EQ(history::checked_history(), passed_then_warning(entries, 2));
}

// Whitespace around an empty array is still an empty history: no warning, no damaged copy, and the
// first append chains from zeros.
TEST(HistoryStore, TreatsAnEmptyArrayAsAnEmptyHistory) {
  for (const std::string text : {"[]", " \n[ ]\t"}) {
    ScratchHome home;
    home.write(HistoryFile, text);
    EXPECT_EQ(history::checked_history(), json::array()) << text;
    ASSERT_TRUE(history::append_history_entry("url", "https://example.com", 10, true));
    json entries = history_file(home);
    ASSERT_EQ(entries.size(), 1u) << text;
    EXPECT_EQ(entries[0]["target"], "https://example.com");
    EXPECT_EQ(history::checked_history(), entries) << text;
    EXPECT_TRUE(damaged_copies(home).empty()) << text;
  }
}

// "20261215T210004Z" for the time, in UTC.
std::string utc_text(std::time_t seconds) {
  // gmtime_r fills parts without a shared buffer. The 32-byte array is ample for the 16 characters
  // this format produces.
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return text;
}

// Gathers texts that must count as damaged: variants of a real two-entry history from
// damaged_histories, texts that are no array or hold two top-level values, a string that contains
// brackets, and 100000 levels of nesting.
std::vector<DamagedHistory> histories_that_are_no_history() {
  ScratchHome home;
  append_numbered_entries(0, 2);
  std::vector<DamagedHistory> texts = damaged_histories(home.read(HistoryFile));
  const std::string nested_too_deep =
      "[{\"x\": " + std::string(100000, '[') + std::string(100000, ']') + "}]";
  const std::pair<const char*, std::string> others[] = {{"an object", "{\"a\": 1}"},
                                                        {"plain text", "plain text"},
                                                        {"an empty file", ""},
                                                        {"two arrays", "[] []"},
                                                        {"null", "null"},
                                                        {"a string", "\"[]\""},
                                                        {"nested too deep", nested_too_deep}};
  for (const auto& [name, text] : others) texts.push_back({name, text});
  return texts;
}

// For each damaged text, the check replies with the warning alone and leaves the file's bytes as
// they were. The next append saves those bytes under history.json.damaged- and the UTC second, and
// starts a one-entry chain from ChainStart.
TEST(HistoryStore, ReportsADamagedHistoryAndKeepsItBesideTheNewOne) {
  for (const DamagedHistory& damaged : histories_that_are_no_history()) {
    ScratchHome home;
    home.write(HistoryFile, damaged.text);
    EXPECT_EQ(history::checked_history(), json::array({expected_warning(0)})) << damaged.name;
    EXPECT_EQ(home.read(HistoryFile), damaged.text) << "the check changed the file";

    // The store's own clock: time() reads a coarser one, which may still show the second
    // before the store's.
    std::time_t before = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    ASSERT_TRUE(history::append_history_entry("url", "https://example.com", 10, true))
        << damaged.name;
    std::time_t after = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    auto copies = damaged_copies(home);
    ASSERT_EQ(copies.size(), 1u) << damaged.name;
    const auto& [name, bytes] = *copies.begin();
    // The append may cross a second boundary, so the copy may carry either the second before it or
    // the one after.
    EXPECT_TRUE(name == "history.json.damaged-" + utc_text(before) ||
                name == "history.json.damaged-" + utc_text(after))
        << name;
    EXPECT_EQ(bytes, damaged.text) << damaged.name;

    json entries = history_file(home);
    ASSERT_EQ(entries.size(), 1u) << damaged.name;
    EXPECT_EQ(entries[0]["sig"],
              history::chain_hash(history::ChainStart, history::chain_canonical_text(entries[0])));
    EXPECT_EQ(history::checked_history(), entries) << damaged.name;
  }
}

// Copies already exist for every second from one before now to thirty after, 32 names in all. Each
// new damaged copy must therefore take a suffixed name, giving 35 copies, none overwritten.
TEST(HistoryStore, NeverOverwritesAnEarlierCopyOfADamagedHistory) {
  ScratchHome home;
  // Copies already there for every second the appends below may fall in.
  std::map<std::string, std::string> earlier;
  std::time_t now = std::time(nullptr);
  for (std::time_t second = now - 1; second <= now + 30; ++second) {
    std::string name = "history.json.damaged-" + utc_text(second);
    earlier[name] = "earlier copy " + name;
    home.write("data/Quorvane/" + name, earlier[name]);
  }
  // Each text is written over the history before its append, so each append finds a damaged file
  // and saves a copy of its own.
  const std::string damaged[] = {"[1, 2", "[\"\xff\"]", "{}"};
  for (const std::string& text : damaged) {
    home.write(HistoryFile, text);
    ASSERT_TRUE(history::append_history_entry("file", "a", 1, true)) << text;
  }
  auto copies = damaged_copies(home);
  ASSERT_EQ(copies.size(), earlier.size() + std::size(damaged));
  std::vector<std::string> kept;
  for (const auto& [name, bytes] : copies) {
    EXPECT_TRUE(is_damaged_copy_name(name)) << name;
    auto found = earlier.find(name);
    if (found != earlier.end()) {
      EXPECT_EQ(bytes, found->second) << name;
    } else {
      EXPECT_TRUE(name.ends_with("Z-2") || name.ends_with("Z-3") || name.ends_with("Z-4")) << name;
      kept.push_back(bytes);
    }
  }
  // Which suffix each text received is not fixed, so the new copies are compared as a sorted list
  // of contents.
  std::sort(kept.begin(), kept.end());
  std::vector<std::string> expected(std::begin(damaged), std::end(damaged));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(kept, expected);
}

// The nesting bound counts every array and object, the history's own array included.
TEST(HistoryStore, ReadsAHistoryNestedUpTo128LevelsDeep) {
  struct Case {
    int levels;
    bool readable;
  };
  // At 128 levels the entry reads back unchanged. At 129 the whole file counts as damaged and is
  // reported as a warning at 0.
  for (const Case& c : {Case{128, true}, Case{129, false}}) {
    ScratchHome home;
    append_numbered_entries(0, 1);
    json entries = history_file(home);
    json nested = json::array();
    // The history, its entry, `extra` and the innermost array make four of the levels.
    for (int level = 4; level < c.levels; ++level) nested = json::array({nested});
    // For 128 levels the loop wraps 124 times, so nested is 125 deep. The array placed here, the
    // entry and the history bring the total to 128.
    entries[0]["extra"] = json::array({nested});
    write_history_file(home, entries);
    EXPECT_EQ(history::checked_history(), c.readable ? entries : json::array({expected_warning(0)}))
        << c.levels;
  }
}

// Each kind from UnreadableDataFiles stands where the history belongs. The check replies empty,
// the append fails with that kind's read error, and the entry is neither replaced nor copied
// aside.
TEST(HistoryStore, NeitherBlocksOnNorReadsADataFileThatIsNoRegularFile) {
  for (const UnreadableDataFile& kind : UnreadableDataFiles) {
    ScratchHome home;
    make_unreadable_data_file(kind, home.path(HistoryFile));
    auto type = entry_type(home.path(HistoryFile));
    EXPECT_EQ(history::checked_history(), json::array()) << kind.name;
    auto appended = history::append_history_entry("file", "a", 1, true);
    ASSERT_FALSE(appended) << kind.name;
    EXPECT_EQ(appended.error(), std::string("Failed to read history: ") + kind.read_error);
    EXPECT_EQ(entry_type(home.path(HistoryFile)), type) << kind.name << " was replaced";
    EXPECT_TRUE(damaged_copies(home).empty()) << kind.name;
  }
}

// Extra members, a 101-deep array and doubles such as 1e300, must survive another append that
// rewrites the file. With the entry and the history the depth is 103, under the 128 bound.
TEST(HistoryStore, WritesBackMembersOfAnEntryAsTheyWereRead) {
  ScratchHome home;
  append_numbered_entries(0, 1);
  json entries = history_file(home);
  json nested = json::array();
  for (int depth = 0; depth < 100; ++depth) nested = json::array({nested});
  entries[0]["extra"] = nested;
  entries[0]["numbers"] = json::array({0.1, 123456789.123, 1e300});
  write_history_file(home, entries);
  EXPECT_EQ(history::checked_history(), entries);
  append_numbered_entries(1, 1);
  json after = history_file(home);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0], entries[0]);
  EXPECT_EQ(history::checked_history(), after);
}

TEST(HistoryStore, RepliesAnEmptyArrayWithoutAFile) {
  ScratchHome home;
  EXPECT_EQ(history::checked_history(), json::array());
}

// The new entry chains from the last element's sig whenever that sig is a string, even an empty or
// non-hex one, and from 64 zeros otherwise.
TEST(HistoryStore, ChainsFromTheLastElementsSignatureOrFromZeros) {
  struct Case {
    const char* name;
    json last;
    std::string previous;
  };
  const Case cases[] = {
      {"not an object", 42, std::string(64, '0')},
      {"no sig", {{"type", "file"}}, std::string(64, '0')},
      {"a sig that is no text", {{"sig", true}}, std::string(64, '0')},
      {"an empty sig", {{"sig", ""}}, ""},
      {"any text sig", {{"sig", "not hex"}}, "not hex"},
  };
  for (const Case& c : cases) {
    ScratchHome home;
    write_history_file(home, json::array({c.last}));
    history::append_history_entry("message", "hello", 5, true);
    json entries = history_file(home);
    ASSERT_EQ(entries.size(), 2u) << c.name;
    EXPECT_EQ(entries[0], c.last) << "an element is written back as it was read";
    EXPECT_EQ(entries[1]["sig"],
              history::chain_hash(c.previous, history::chain_canonical_text(entries[1])))
        << c.name;
  }
}

// The 501st append drops target 0, leaving targets 1 to 500. The rest still verifies, so the
// trimmed entries must be chained afresh from the new front.
TEST(HistoryStore, KeepsTheNewest500Entries) {
  ScratchHome home;
  append_numbered_entries(0, 500);
  EXPECT_EQ(history_file(home).size(), 500u);
  append_numbered_entries(500, 1);
  json entries = history_file(home);
  ASSERT_EQ(entries.size(), 500u);
  EXPECT_EQ(entries.front()["target"], "target 1");
  EXPECT_EQ(entries.back()["target"], "target 500");
  EXPECT_EQ(history::checked_history(), entries);
}

// 560 appends leave targets 60 to 559. Flipping safe on entry 7 gives seven passing entries, then
// a warning.
TEST(HistoryStore, KeepsAHistoryTrimmedManyTimesVerifiableAndItsChangesVisible) {
  ScratchHome home;
  append_numbered_entries(0, 560);
  json entries = history_file(home);
  ASSERT_EQ(entries.size(), 500u);
  EXPECT_EQ(entries.front()["target"], "target 60");
  EXPECT_EQ(history::checked_history(), entries);

  json changed = entries;
  changed[7]["safe"] = !changed[7]["safe"].get<bool>();
  write_history_file(home, changed);
  EXPECT_EQ(history::checked_history(), passed_then_warning(entries, 7));

  // Later trims move the changed entry towards the front but never make it pass.
  append_numbered_entries(560, 3);
  json after = history_file(home);
  // Three more appends drop three entries from the front, which is now target 63. The changed
  // entry, target 67, has moved from index 7 to index 4 and still fails there.
  EXPECT_EQ(after[4]["target"], "target 67");
  EXPECT_EQ(history::checked_history(), passed_then_warning(after, 4));

  // Once the changed entry itself has been dropped, the entries it was chained to still fail.
  append_numbered_entries(563, 10);
  // Ten more appends put target 73 at the front.
  EXPECT_EQ(history::checked_history(), json::array({expected_warning(0)}));
}

// Removing the two oldest entries by hand leaves the new front chained from a sig that is gone,
// unlike a trim the store makes itself. The reply is a warning at 0.
TEST(HistoryStore, ReportsOldestEntriesRemovedFromATrimmedHistory) {
  ScratchHome home;
  append_numbered_entries(0, 510);
  json entries = history_file(home);
  json without(entries.begin() + 2, entries.end());
  write_history_file(home, without);
  EXPECT_EQ(history::checked_history(), json::array({expected_warning(0)}));
}

// A relative XDG_DATA_HOME is not used, so the path falls back to .local/share under the home.
// With no home folder it falls back to tmp below the scratch root. Each time, the parent folder
// must exist afterwards.
TEST(HistoryStore, FindsItsFileInTheFallbackFolders) {
  if (::geteuid() != 0) GTEST_SKIP() << "an account without a home needs root";
  struct Case {
    const char* name;
    bool data_home;
    bool home_folder;
    std::string relative;
  };
  const Case cases[] = {
      {"data home", true, true, "data/Quorvane/history.json"},
      {"home", false, true, ".local/share/Quorvane/history.json"},
      {"temporary folder", false, false, "tmp/Quorvane/history.json"},
  };
  for (const Case& c : cases) {
    ScratchHome home;
    if (!c.data_home) ::setenv("XDG_DATA_HOME", "relative/data", 1);
    std::string path;
    if (c.home_folder) {
      path = history::history_path();
    } else {
      ::unsetenv("HOME");
      path = answer_as_account_without_home(history::history_path);
    }
    EXPECT_EQ(path, home.path(c.relative)) << c.name;
    EXPECT_TRUE(
        std::filesystem::is_directory(std::filesystem::path(home.path(c.relative)).parent_path()))
        << c.name;
  }
}

// A plain file sits where the data folder belongs. The path is still reported, the append fails
// with the write prefix, and the check replies empty.
TEST(HistoryStore, ReportsAHistoryThatCannotBeWritten) {
  ScratchHome home;
  home.write("data/Quorvane", "a file where the folder belongs");
  EXPECT_EQ(history::history_path(), home.path(HistoryFile));
  auto appended = history::append_history_entry("file", "a", 1, true);
  ASSERT_FALSE(appended);
  EXPECT_TRUE(appended.error().starts_with("Failed to write history: ")) << appended.error();
  EXPECT_EQ(history::checked_history(), json::array());
}

// With no descriptors free, the append fails with EMFILE and leaves the file's bytes as they were.
TEST(HistoryStore, ReportsAHistoryItCannotLockForTheAppend) {
  ScratchHome home;
  append_numbered_entries(0, 2);
  const std::string before = home.read(HistoryFile);
  EXPECT_EQ(answer_without_free_descriptors([] {
              auto appended = history::append_history_entry("file", "a", 1, true);
              return appended ? "appended" : appended.error();
            }),
            "Failed to write history: Too many open files (os error 24)");
  EXPECT_EQ(home.read(HistoryFile), before);
}

// The unfinished-write leftover is removed by the next append. The damaged copy stays, byte for
// byte.
TEST(HistoryStore, RemovesUnfinishedWritesButNotTheDamagedCopies) {
  ScratchHome home;
  append_numbered_entries(0, 2);
  const std::string copy = "history.json.damaged-20260101T000000Z";
  home.write("data/Quorvane/" + copy, "[\"a damaged history\"");
  home.write("data/Quorvane/history.json.unfinished-AbC123", "[\n  {");
  ASSERT_TRUE(history::append_history_entry("file", "next", 1, true));
  EXPECT_EQ(folder_names(home.path("data/Quorvane")),
            (std::vector<std::string>{"history.json", copy}));
  EXPECT_EQ(home.read("data/Quorvane/" + copy), "[\"a damaged history\"");
  EXPECT_EQ(history_file(home).size(), 3u);
}

TEST(HistoryStore, KeepsAHistoryThatIsThereButCannotBeRead) {
  ScratchHome home;
  std::filesystem::create_directories(std::filesystem::path(history::history_path()).parent_path());
  // Opening this works and reading it fails, as with a disk error.
  std::filesystem::create_symlink("/proc/self/mem", history::history_path());
  // The append must stop at the read failure rather than treat the history as damaged. No new file
  // replaces the link.
  auto appended = history::append_history_entry("file", "a", 1, true);
  ASSERT_FALSE(appended);
  EXPECT_EQ(appended.error(), "Failed to read history: Input/output error (os error 5)");
  EXPECT_TRUE(std::filesystem::is_symlink(history::history_path()));
}

}  // namespace
