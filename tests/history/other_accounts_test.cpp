// What another account of the machine can place where the history and the preferences are kept:
// links in a shared folder that lead to the user's own files, a folder of its own where the
// program would fall back to, a preferences file in the folder the program was started in.
// None of them is followed or believed, and nothing of the user's changes.
#include <fcntl.h>
#include <grp.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "history/history_chain.h"
#include "history/history_store.h"
#include "history/history_test_support.h"
#include "history/user_prefs.h"
#include "platform/known_folders.h"
#include "support/forked_children.h"
#include "support/other_accounts.h"
#include "support/scratch_home.h"
#include "support/temp_folder.h"
#include "support/user_account.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const char* const PrefsFile = "config/com.lumarkle.quorvane/prefs.json";
const char* const TrueFile = "{\n  \"auto_start_live_guard\": true\n}";
const char* const FalseFile = "{\n  \"auto_start_live_guard\": false\n}";

// What the user's history and preferences commands answer, as the child that runs them tells.
json data_file_replies(const Result<std::string>& config_folder) {
  auto set = history::set_auto_start_live_guard(config_folder, true);
  auto appended = history::append_history_entry("file", "/home/me/a.txt", 1, true);
  return {{"set", set ? *set : "error: " + set.error()},
          {"append", appended ? "done" : "error: " + appended.error()},
          {"auto_start", history::load_prefs(config_folder)},
          {"history", history::checked_history().size()}};
}

Result<std::string> config_folder() { return platform::app_config_folder("com.lumarkle.quorvane"); }

class OtherAccounts : public TwoAccountsTest {
 protected:
  std::string as_user(const std::function<std::string()>& attempt) const {
    return answer_as_account(
        TestUserAccount, [] { return true; }, attempt);
  }
};

TEST_F(OtherAccounts, LinksOfAnotherAccountLeadToNoneOfTheUsersFiles) {
  home_.write("thesis.txt", "the user's thesis");
  home_.write(".ssh/authorized_keys", "ssh-ed25519 AAAA the user's key");
  home_.write("dotfiles/keep", "");
  fs::create_directories(fs::path(home_.path(HistoryFile)).parent_path());
  fs::create_directories(fs::path(home_.path(PrefsFile)).parent_path());
  // The user keeps the data files in the shared folder, where the other account got first.
  make_link(shared_ / "v_history.json", home_.path(HistoryFile), TestUserAccount);
  make_link(shared_ / "v_prefs.json", home_.path(PrefsFile), TestUserAccount);
  give_home_to_user();
  make_link(home_.path(".ssh/authorized_keys"), shared_ / "v_history.json", OtherAccount);
  make_link(home_.path("thesis.txt"), shared_ / "v_prefs.json", OtherAccount);
  const auto before = tree_of(home_.root());

  json replies = json::parse(as_user([] { return data_file_replies(config_folder()).dump(); }));
  const std::string refused = "The path leads through a symbolic link of another account";
  EXPECT_EQ(replies, json({{"set", "error: Failed to write prefs: " + refused},
                           {"append", "error: Failed to write history: " + refused},
                           {"auto_start", false},
                           {"history", 0}}));
  EXPECT_EQ(tree_of(home_.root()), before);

  // The user's own chain of links through the shared folder is followed, and stays.
  for (const char* name : {"history.json", "prefs.json"}) {
    make_link(home_.path(std::string("dotfiles/") + name), shared_ / ("u_" + std::string(name)),
              TestUserAccount);
  }
  for (const char* data_file : {HistoryFile, PrefsFile}) {
    fs::remove(home_.path(data_file));
    make_link(shared_ / ("u_" + fs::path(data_file).filename().string()), home_.path(data_file),
              TestUserAccount);
  }
  replies = json::parse(as_user([] { return data_file_replies(config_folder()).dump(); }));
  EXPECT_EQ(replies, json({{"set", "Auto-start enabled"},
                           {"append", "done"},
                           {"auto_start", true},
                           {"history", 1}}));
  EXPECT_EQ(fs::read_symlink(home_.path(HistoryFile)), shared_ / "u_history.json");
  EXPECT_EQ(fs::read_symlink(shared_ / "u_prefs.json"), home_.path("dotfiles/prefs.json"));
  EXPECT_EQ(home_.read("dotfiles/prefs.json"), TrueFile);
  EXPECT_EQ(json::parse(home_.read("dotfiles/history.json"))[0]["target"], "/home/me/a.txt");
  EXPECT_EQ(home_.read("thesis.txt"), "the user's thesis");
  EXPECT_EQ(home_.read(".ssh/authorized_keys"), "ssh-ed25519 AAAA the user's key");
}

// The file at the end of the user's own link, or at the path itself, is believed only when it is
// the user's, and kept only in a folder that no other account can change.
TEST_F(OtherAccounts, ADataFileOrFolderOfAnotherAccountIsNeitherReadNorReplaced) {
  struct Case {
    const char* name;
    // Readies the history and the preferences of the user's home; `shared` is sticky.
    void (*place)(const ScratchHome& home, const fs::path& shared);
    const char* refusal;
  };
  const Case cases[] = {
      {"the other account's files at the links' end",
       [](const ScratchHome& home, const fs::path& shared) {
         for (const char* data_file : {HistoryFile, PrefsFile}) {
           fs::path planted = shared / fs::path(data_file).filename();
           std::ofstream(planted) << (planted.filename() == "prefs.json" ? TrueFile : "[]");
           give_to(planted, OtherAccount);
           fs::create_directories(fs::path(home.path(data_file)).parent_path());
           fs::create_symlink(planted, home.path(data_file));
         }
       },
       "The file belongs to another account"},
      {"folders of the other account",
       [](const ScratchHome& home, const fs::path&) {
         for (const char* data_file : {HistoryFile, PrefsFile}) {
           fs::path folder = fs::path(home.path(data_file)).parent_path();
           fs::create_directories(folder);
           give_to(folder, OtherAccount);
         }
       },
       "The folder belongs to another account"},
      {"folders every account may change",
       [](const ScratchHome& home, const fs::path&) {
         for (const char* data_file : {HistoryFile, PrefsFile}) {
           fs::path folder = fs::path(home.path(data_file)).parent_path();
           fs::create_directories(folder);
           fs::permissions(folder, fs::perms::all);
         }
       },
       "Other accounts can change the folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder machine;
    fs::permissions(machine.path(), fs::perms::owner_all | fs::perms::others_exec);
    const fs::path shared = make_sticky_shared_folder(machine, "tmp");
    ScratchHome home;
    c.place(home, shared);
    give_to(home.root(), TestUserAccount);
    fs::permissions(home.root(), fs::perms::owner_all | fs::perms::others_exec);
    const auto before = tree_of(machine.path());
    const auto home_before = tree_of(home.root());
    json replies = json::parse(as_user([] { return data_file_replies(config_folder()).dump(); }));
    EXPECT_EQ(replies,
              json({{"set", std::string("error: Failed to write prefs: ") + c.refusal},
                    {"append", std::string("error: Failed to write history: ") + c.refusal},
                    {"auto_start", false},
                    {"history", 0}}));
    EXPECT_EQ(tree_of(machine.path()), before);
    EXPECT_EQ(tree_of(home.root()), home_before);
  }
}

// Without a home, the history falls back to the temporary folder and the preferences to the
// folder the program was started in: shared folders, where another account may have been first.
TEST_F(OtherAccounts, AnAccountWithoutAHomeBelievesNothingAnotherAccountLeftInItsFallbacks) {
  home_.write("notes.txt", "the user's notes");
  const fs::path notes = home_.path("notes.txt");
  give_home_to_user();
  const fs::path planted = shared_ / "Quorvane";
  fs::create_directories(planted);
  make_link(notes, planted / "history.json", OtherAccount);
  give_to(planted, OtherAccount);
  std::ofstream(shared_ / "prefs.json") << TrueFile;
  give_to(shared_ / "prefs.json", OtherAccount);
  const auto before = tree_of(machine_.path());

  auto without_home = [this] {
    ::unsetenv("HOME");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("TMPDIR", shared_.c_str(), 1);
    return ::chdir(shared_.c_str()) == 0;
  };
  auto replies = [] { return data_file_replies(config_folder()).dump(); };
  json answered = json::parse(answer_as_account(TestUserAccount, without_home, replies));
  EXPECT_EQ(answered,
            json({{"set", "error: Failed to write prefs: The file belongs to another account"},
                  {"append",
                   "error: Failed to write history: The path leads through a "
                   "symbolic link of another account"},
                  {"auto_start", false},
                  {"history", 0}}));
  EXPECT_EQ(home_.read("notes.txt"), "the user's notes");
  EXPECT_EQ(tree_of(machine_.path()), before);

  // An empty folder of the other account holds no history of the user's either.
  fs::remove(planted / "history.json");
  answered = json::parse(answer_as_account(TestUserAccount, without_home, replies));
  EXPECT_EQ(answered["append"],
            "error: Failed to write history: The folder belongs to another account");

  // Once the others' things are gone, the user's own go in the same places: a sticky folder
  // such as /tmp may hold them.
  fs::remove_all(planted);
  fs::remove(shared_ / "prefs.json");
  answered = json::parse(answer_as_account(TestUserAccount, without_home, replies));
  EXPECT_EQ(answered, json({{"set", "Auto-start enabled"},
                            {"append", "done"},
                            {"auto_start", true},
                            {"history", 1}}));
  struct stat info {};
  ASSERT_EQ(::stat((planted / "history.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, TestUserAccount);
  ASSERT_EQ(::stat((shared_ / "prefs.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, TestUserAccount);
}

// The user's data folders stand in a folder of another account, which swaps each of them with
// a link of its own while the user appends and reads: the link leads the history to a folder of
// the user's notes, the preferences to the other account's own. Each append lands in the user's
// own history or fails; the other account's preferences are never believed.
TEST_F(OtherAccounts, AFolderSwappedForALinkOfAnotherAccountTakesNoDataElsewhere) {
  constexpr int Rounds = 300;
  home_.write("notes/history.json", "the user's notes");
  give_home_to_user();
  const fs::path exposed = machine_.make_folder("exposed");
  const fs::path others = machine_.make_folder("others");
  std::ofstream(others / "prefs.json") << TrueFile;
  for (const char* data_folder : {"Quorvane", "com.lumarkle.quorvane"}) {
    fs::create_directories(exposed / data_folder);
    give_to(exposed / data_folder, TestUserAccount);
  }
  std::ofstream(exposed / "com.lumarkle.quorvane/prefs.json") << FalseFile;
  give_to(exposed / "com.lumarkle.quorvane/prefs.json", TestUserAccount);
  make_link(home_.path("notes"), exposed / "decoy-history", OtherAccount);
  make_link(others, exposed / "decoy-prefs", OtherAccount);
  for (const fs::path& path : {exposed, others, others / "prefs.json"}) give_to(path, OtherAccount);
  const auto home_before = tree_of(home_.root());
  const auto others_before = tree_of(others);

  const pid_t swapper = exchange_without_end(
      exposed, {{"Quorvane", "decoy-history"}, {"com.lumarkle.quorvane", "decoy-prefs"}});
  auto in_exposed_folders = [&] {
    ::setenv("XDG_DATA_HOME", exposed.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", exposed.c_str(), 1);
    return true;
  };
  const json outcome = json::parse(answer_as_account(TestUserAccount, in_exposed_folders, [] {
    json appended = json::array();
    json refusals = json::array();
    int believed = 0;
    for (int round = 0; round < Rounds; ++round) {
      const std::string target = "round " + std::to_string(round);
      auto append = history::append_history_entry("file", target, 1, true);
      append ? appended.push_back(target) : refusals.push_back(append.error());
      believed += history::load_prefs(config_folder()) ? 1 : 0;
    }
    return json({{"appended", appended}, {"refusals", refusals}, {"believed", believed}}).dump();
  }));
  kill_and_wait(swapper);
  // Each folder back in its place, if the swapper was killed between two exchanges.
  for (const auto& [data_folder, decoy] :
       {std::pair{"Quorvane", "decoy-history"}, {"com.lumarkle.quorvane", "decoy-prefs"}}) {
    if (fs::is_symlink(exposed / data_folder)) {
      ASSERT_EQ(::renameat2(AT_FDCWD, (exposed / data_folder).c_str(), AT_FDCWD,
                            (exposed / decoy).c_str(), RENAME_EXCHANGE),
                0);
    }
  }

  EXPECT_EQ(outcome["believed"], 0);
  for (const json& refusal : outcome["refusals"]) {
    EXPECT_EQ(refusal,
              "Failed to write history: The path leads through a symbolic link of "
              "another account");
  }
  EXPECT_EQ(tree_of(home_.root()), home_before);
  EXPECT_EQ(tree_of(others), others_before);
  const json history = json::parse(std::ifstream(exposed / "Quorvane/history.json"));
  json targets = json::array();
  for (const json& entry : history) targets.push_back(entry["target"]);
  EXPECT_EQ(targets, outcome["appended"]);
  EXPECT_EQ(history::count_passing_entries(history), history.size());
}

// The user's data folders are links of the user's into a shared folder, where another account's
// links stand at their ends: no folder is made wherever those lead.
TEST_F(OtherAccounts, ALinkOfAnotherAccountAtTheEndOfALinkedDataFolderMakesNoFolderWhereItLeads) {
  home_.write("notes/keep", "the user's notes");
  for (const char* base : {"data", "config"}) {
    make_link(shared_ / (std::string("u_") + base), home_.path(base), TestUserAccount);
    make_link(home_.path("notes"), shared_ / (std::string("u_") + base), OtherAccount);
  }
  give_home_to_user();
  const auto home_before = tree_of(home_.root());
  const auto machine_before = tree_of(machine_.path());

  json replies = json::parse(as_user([] { return data_file_replies(config_folder()).dump(); }));
  const std::string refused = "The path leads through a symbolic link of another account";
  EXPECT_EQ(replies, json({{"set", "error: Failed to create config dir: " + refused},
                           {"append", "error: Failed to write history: " + refused},
                           {"auto_start", false},
                           {"history", 0}}));
  EXPECT_EQ(tree_of(home_.root()), home_before);
  EXPECT_EQ(tree_of(machine_.path()), machine_before);
}

}  // namespace
