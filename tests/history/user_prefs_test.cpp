/*
 * Tests how the auto-start preference is read from and written to prefs.json under a scratch home,
 * with the config folder handed in as an already resolved result. `load_prefs` must answer false
 * for anything but a well-formed object with a single boolean under the exact key, and must leave
 * the file as it found it. `set_auto_start_live_guard` must write one of two fixed texts, report
 * folder and file failures with the OS message and error number, and fall back to the current
 * folder when no config folder is known. The later tests run setters, readers and killed writers
 * as separate processes. Each of those must leave exactly one whole prefs.json.
 */
#include "history/user_prefs.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <random>

#include "support/data_file_fixtures.h"
#include "support/forked_children.h"
#include "support/scratch_home.h"

namespace {

// Relative to the scratch home's root, matching what `config_folder` below returns.
const char* const PrefsFolder = "config/com.lumarkle.quorvane";
const char* const PrefsFile = "config/com.lumarkle.quorvane/prefs.json";
// The exact bytes a set writes: two-space indent and no trailing newline. Tests compare whole
// files against these texts.
const char* const TrueFile = "{\n  \"auto_start_live_guard\": true\n}";
const char* const FalseFile = "{\n  \"auto_start_live_guard\": false\n}";

// Hands the scratch folder over as a successful result, so these tests never depend on the
// platform's folder lookup.
Result<std::string> config_folder(const ScratchHome& home) {
  return home.path("config/com.lumarkle.quorvane");
}

TEST(UserPrefs, ReadsFalseWithoutAFileAndTheStoredFlagAfterSetting) {
  ScratchHome home;
  EXPECT_FALSE(history::load_prefs(config_folder(home)));
  EXPECT_EQ(history::set_auto_start_live_guard(config_folder(home), true), "Auto-start enabled");
  EXPECT_EQ(home.read(PrefsFile), TrueFile);
  EXPECT_TRUE(history::load_prefs(config_folder(home)));
}

TEST(UserPrefs, WritesFalseOverTrue) {
  ScratchHome home;
  home.write(PrefsFile, TrueFile);
  EXPECT_EQ(history::set_auto_start_live_guard(config_folder(home), false), "Auto-start disabled");
  EXPECT_EQ(home.read(PrefsFile), FalseFile);
  EXPECT_FALSE(history::load_prefs(config_folder(home)));
}

TEST(UserPrefs, ReadsOnlyASingleBooleanFlagInAnObject) {
  struct Case {
    std::string text;
    bool flag;
  };
  using namespace std::string_literals;
  // Only the last top-level value of a key spelled exactly right, appearing once and holding a
  // JSON boolean, gives that boolean. Wrong types, a nested key, duplicates, trailing text, an
  // embedded NUL, a byte-order mark or truncation all read as false. The `s` suffix keeps the
  // embedded NUL inside the std::string.
  const Case cases[] = {
      {"{\"auto_start_live_guard\": true}", true},
      {" \n\t{\"auto_start_live_guard\":true} \n", true},
      {"{\"theme\": \"dark\", \"auto_start_live_guard\": true, \"n\": [1, {\"x\": null}]}", true},
      {"{\"nested\": {\"auto_start_live_guard\": false}, \"auto_start_live_guard\": true}", true},
      {"{\"auto_start_live_guard\": \"true\"}", false},
      {"{\"auto_start_live_guard\": 1}", false},
      {"{\"auto_start_live_guard\": null}", false},
      {"{\"auto_start_live_guard\": [true]}", false},
      {"{\"auto_start_live_guard\": {\"on\": true}}", false},
      {"{}", false},
      {"{\"nested\": {\"auto_start_live_guard\": true}}", false},
      {"{\"auto_start_live_guard\": true}x", false},
      {"{\"auto_start_live_guard\": true}\0"s, false},
      {"{\"auto_start_live_guard\": true}\0 more text"s, false},
      {"{\"auto_start_live_guard\": true} {}", false},
      {"{\"auto_start_live_guard\": true, \"auto_start_live_guard\": true}", false},
      {"{\"auto_start_live_guard\": false, \"auto_start_live_guard\": true}", false},
      {"[true]", false},
      {"true", false},
      {"\xEF\xBB\xBF{\"auto_start_live_guard\": true}", false},
      {"", false},
      {"{\"auto_start_live_guard\": tru", false},
      {"{\"Auto_Start_Live_Guard\": true}", false},
  };
  for (const Case& c : cases) {
    ScratchHome home;
    home.write(PrefsFile, c.text);
    EXPECT_EQ(history::load_prefs(config_folder(home)), c.flag) << c.text;
    // Even a rejected file must not be rewritten or cleaned up by a read.
    EXPECT_EQ(home.read(PrefsFile), c.text) << "reading changed the file";
  }
}

TEST(UserPrefs, NeitherBlocksOnNorReadsADataFileThatIsNoRegularFile) {
  for (const UnreadableDataFile& kind : UnreadableDataFiles) {
    ScratchHome home;
    // Covers each kind listed in `UnreadableDataFiles`: the read must return false without waiting
    // on the entry, and must not change its type.
    make_unreadable_data_file(kind, home.path(PrefsFile));
    auto type = entry_type(home.path(PrefsFile));
    EXPECT_FALSE(history::load_prefs(config_folder(home))) << kind.name;
    EXPECT_EQ(entry_type(home.path(PrefsFile)), type) << kind.name;
    // Setting the flag replaces whatever stood there with the program's own file.
    EXPECT_EQ(history::set_auto_start_live_guard(config_folder(home), true), "Auto-start enabled");
    EXPECT_EQ(home.read(PrefsFile), TrueFile) << kind.name;
    EXPECT_TRUE(history::load_prefs(config_folder(home))) << kind.name;
  }
}

TEST(UserPrefs, WritesBackOnlyItsOwnKey) {
  ScratchHome home;
  // The extra "theme" key is dropped on the next set, because only the program's own text is
  // written back.
  home.write(PrefsFile, "{\"theme\": \"dark\", \"auto_start_live_guard\": true}");
  EXPECT_TRUE(history::load_prefs(config_folder(home)));
  EXPECT_EQ(history::set_auto_start_live_guard(config_folder(home), true), "Auto-start enabled");
  EXPECT_EQ(home.read(PrefsFile), TrueFile);
}

TEST(UserPrefs, ReportsAConfigFolderThatCannotBeCreated) {
  ScratchHome home;
  // A regular file stands where the folder belongs. Error 20 is the OS's "not a directory", and
  // the file survives untouched.
  home.write("config/com.lumarkle.quorvane", "a file where the folder belongs");
  auto outcome = history::set_auto_start_live_guard(config_folder(home), true);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "Failed to create config dir: Not a directory (os error 20)");
  EXPECT_EQ(home.read("config/com.lumarkle.quorvane"), "a file where the folder belongs");
}

TEST(UserPrefs, ReportsAFileThatCannotBeWritten) {
  ScratchHome home;
  // Making prefs.json a directory makes the write fail with error 21. The flag then still reads
  // false.
  std::filesystem::create_directories(home.path(PrefsFile));
  auto outcome = history::set_auto_start_live_guard(config_folder(home), true);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "Failed to write prefs: Is a directory (os error 21)");
  EXPECT_FALSE(history::load_prefs(config_folder(home)));
}

TEST(UserPrefs, UsesTheCurrentFolderWhenTheConfigFolderIsUnresolved) {
  ScratchHome home;
  const Result<std::string> unresolved = Failure("no config folder");
  // An unresolved folder gives a relative path, so both the set and the load resolve it against
  // the working directory. That is why the test switches into the home root and switches back
  // afterwards.
  EXPECT_EQ(history::prefs_path(unresolved), "./prefs.json");
  EXPECT_EQ(history::prefs_path(config_folder(home)), home.path(PrefsFile));
  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(home.root());
  EXPECT_EQ(history::set_auto_start_live_guard(unresolved, true), "Auto-start enabled");
  EXPECT_TRUE(history::load_prefs(unresolved));
  std::filesystem::current_path(previous);
  EXPECT_EQ(home.read("prefs.json"), TrueFile);
}

// Sets the flag `times` times, true and false in turn; 0 only if every set succeeded.
std::function<int()> flag_setter(const ScratchHome& home, int times) {
  // Captures `home` by reference, so the scratch home must outlive every run of the returned
  // function.
  return [&home, times] {
    bool all_set = true;
    for (int i = 0; i < times; ++i) {
      // Even `i` sets true and odd `i` sets false. With 100 sets, `i` runs 0 to 99, so the last
      // value set is false.
      all_set &= history::set_auto_start_live_guard(config_folder(home), i % 2 == 0).has_value();
    }
    return all_set ? 0 : 1;
  };
}

// Reads the file `times` times while the setters run; 0 only if it always held one of the
// two texts a set writes.
std::function<int()> prefs_reader(const ScratchHome& home, int times) {
  return [&home, times] {
    for (int i = 0; i < times; ++i) {
      std::string text = home.read(PrefsFile);
      // Any other text, such as empty or half-written JSON, means a reader saw an unfinished
      // write.
      if (text != TrueFile && text != FalseFile) return 1;
    }
    return 0;
  };
}

TEST(UserPrefs, SetsFromTwoProcessesAtOnceAllSucceedAndLeaveOneWholeFile) {
  ScratchHome home;
  ASSERT_TRUE(history::set_auto_start_live_guard(config_folder(home), false));
  // One zero per function, in the order they were passed.
  EXPECT_EQ(run_together({flag_setter(home, 100), flag_setter(home, 100), prefs_reader(home, 500)}),
            (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(home.read(PrefsFile), FalseFile);  // each setter's last set is false
  // No temporary file of either setter may remain beside prefs.json.
  EXPECT_EQ(folder_names(home.path(PrefsFolder)), std::vector<std::string>{"prefs.json"});
}

TEST(UserPrefs, NothingAKilledSetLeftOutlastsTheNextSet) {
  ScratchHome home;
  // The seed is traced so that a failing run can be repeated.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  for (int writer = 0; writer < 20; ++writer) {
    int exit_code = kill_while_repeating(
        [&home](int i) { history::set_auto_start_live_guard(config_folder(home), i % 2 == 0); },
        std::uniform_int_distribution(0, 3)(random),
        std::uniform_int_distribution(0, 3000)(random));
    // 128 + SIGKILL is 137 on Linux, where SIGKILL is 9: each writer must have died from the kill,
    // not exited on its own.
    EXPECT_EQ(exit_code, 128 + SIGKILL);
  }
  // Planted by hand in the shape of an interrupted write. The next set must clear it along with
  // whatever the killed writers left.
  home.write(std::string(PrefsFolder) + "/prefs.json.unfinished-AbC123", "{\n  \"auto_");
  EXPECT_EQ(history::set_auto_start_live_guard(config_folder(home), true), "Auto-start enabled");
  EXPECT_EQ(folder_names(home.path(PrefsFolder)), std::vector<std::string>{"prefs.json"});
  EXPECT_EQ(home.read(PrefsFile), TrueFile);
}

// Every folder on the way is opened, from the first step, the config folder's, on.
TEST(UserPrefs, ReportsAFolderItCannotOpenForTheWrite) {
  ScratchHome home;
  home.write(PrefsFile, FalseFile);
  // With no descriptor free, the very first folder open fails (error 24), and the old file keeps
  // its text.
  EXPECT_EQ(answer_without_free_descriptors([&home] {
              auto outcome = history::set_auto_start_live_guard(config_folder(home), true);
              return outcome ? *outcome : outcome.error();
            }),
            "Failed to create config dir: Too many open files (os error 24)");
  EXPECT_EQ(home.read(PrefsFile), FalseFile);
}

}  // namespace
