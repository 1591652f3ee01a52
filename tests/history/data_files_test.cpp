// How the history and the preferences reach the disk: beside the user's own copies, for the
// user alone, through the user's links, past a lock that another program holds, and without
// /proc.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "history/history_store.h"
#include "history/history_test_support.h"
#include "history/user_prefs.h"
#include "platform/files.h"
#include "platform/known_folders.h"
#include "support/forked_children.h"
#include "support/sandbox.h"
#include "support/scratch_home.h"

namespace {

namespace fs = std::filesystem;

// Every prefs call below goes through this folder, and it must match the application identifier in
// the prefs entry's path in BothDataFiles, or the two would name different files.
Result<std::string> config_folder() { return platform::app_config_folder("com.lumarkle.quorvane"); }

// One of the two data files, and the change the program makes to it.
struct DataFile {
  // Used as the test-name suffix by the instantiation and printed by PrintTo.
  const char* name;
  const char* path;           // below the scratch home
  const char* write_failure;  // how the message of a failed write begins
  // The change numbered `number`: the history gains "target <number>"; the flag is set to
  // whether the number is even.
  Result<void> (*change)(int number);
  // Expects the file to hold what the changes numbered 0 to count - 1 made, as read back.
  void (*expect_changes)(int count);
};

// Each DataFiles test runs once for each element here. A test may therefore rely only on what both
// files share: a change keyed by a number, and a read-back of the changes made so far.
const DataFile BothDataFiles[] = {
    {"history", HistoryFile, "Failed to write history: ",
     [](int number) {
       // Risk 1 and safe true are fixed, so changes differ only in their target. That lets
       // expect_changes check the targets in order.
       return history::append_history_entry("file", "target " + std::to_string(number), 1, true);
     },
     [](int count) {
       // Reading through the verifying path rather than the raw file also shows that each rewrite
       // kept the chain intact. A broken chain would show up as a size or content mismatch.
       nlohmann::json entries = history::checked_history();
       ASSERT_EQ(entries.size(), static_cast<std::size_t>(count));
       for (int i = 0; i < count; ++i)
         EXPECT_EQ(entries[i]["target"], "target " + std::to_string(i));
     }},
    {"prefs", "config/com.lumarkle.quorvane/prefs.json", "Failed to write prefs: ",
     [](int number) -> Result<void> {
       // Only the last change survives in the prefs file. The flag alternates: change 0 sets true,
       // change 1 sets false.
       auto set = history::set_auto_start_live_guard(config_folder(), number % 2 == 0);
       // The set call's result is turned into a Result<void>, so both data files share one change
       // signature.
       if (!set) return Failure(set.error());
       return {};
     },
     [](int count) {
       // Only change count - 1 matters. With count 2 that is change 1, which is odd, so the
       // expected flag is false.
       const bool flag = (count - 1) % 2 == 0;
       EXPECT_EQ(history::load_prefs(config_folder()), flag);
       // Comparing the whole text with prefs_file_text pins the exact written form, not just the
       // parsed value.
       auto text = platform::read_whole_file(history::prefs_path(config_folder()));
       EXPECT_EQ(text, history::prefs_file_text({flag}));
     }},
};

// gtest calls this to print a parameter, so failure output names the file instead of dumping the
// struct's bytes.
void PrintTo(const DataFile& file, std::ostream* out) { *out << file.name; }

// The fixture gives each test a fresh scratch home in home_. Every path it reports is the
// parameter's relative path resolved below that home.
class DataFiles : public testing::TestWithParam<DataFile> {
 protected:
  const DataFile& file() const { return GetParam(); }
  // This is the absolute path of the data file in this test's home. folder() and file_name() split
  // it into parent and name.
  std::string path() const { return home_.path(file().path); }
  std::string folder() const { return fs::path(path()).parent_path(); }
  std::string file_name() const { return fs::path(path()).filename(); }

  // Numbers must continue from what the file already holds, because expect_changes(count) expects
  // exactly changes 0 to count - 1. The ASSERT returns only from this helper, so the calling test
  // goes on after a failed change.
  void make_changes(int first, int count) const {
    for (int number = first; number < first + count; ++number) {
      auto changed = file().change(number);
      ASSERT_TRUE(changed) << changed.error();
    }
  }

  // Built anew for each test. Tests that need several homes in one run make local ScratchHome
  // objects of their own.
  ScratchHome home_;
};

// lstat rather than stat, so a link reports its own mode rather than its target's. The 07777 mask
// keeps the permission, setuid, setgid and sticky bits. A missing path throws, and gtest reports
// that as a failure of the test.
mode_t mode_of(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + path);
  return info.st_mode & 07777;
}

// Names that only look like copies, in any letter case and with digits, must survive a write. Only
// the unfinished-write leftover is cleared, so the folder ends with the file plus its five copies,
// six names in all.
TEST_P(DataFiles, KeepsTheUsersOwnCopiesAndClearsOnlyALeftover) {
  make_changes(0, 1);
  std::vector<std::string> names = {file_name()};
  for (const char* copy : {".Backup", ".BACKUP", ".old123", ".Copy01", ".OLD001"}) {
    names.push_back(file_name() + copy);
    home_.write(std::string(file().path) + copy, std::string("the user's copy ") + copy);
  }
  // This name follows the pattern of a write's temporary file, so the next change is expected to
  // remove it.
  home_.write(std::string(file().path) + ".unfinished-Xy12Zw", "a killed write's leftover");
  make_changes(1, 1);
  // The expected names are sorted so they can be compared with the folder listing as a whole.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(folder_names(folder()), names);
  for (const char* copy : {".Backup", ".BACKUP", ".old123", ".Copy01", ".OLD001"}) {
    EXPECT_EQ(home_.read(std::string(file().path) + copy), std::string("the user's copy ") + copy);
  }
  file().expect_changes(2);
}

// A child holds the data folder's lock throughout the change. The change must give up with a fixed
// message and leave the file's bytes as they were.
TEST_P(DataFiles, GivesUpOnAFolderLockThatAnotherProgramHolds) {
  make_changes(0, 1);
  const std::string before = home_.read(file().path);
  WaitingChild holder(take_folder_lock(folder()));
  const auto start = std::chrono::steady_clock::now();
  auto changed = file().change(1);
  // The 20-second bound proves only that the change does not wait without end. It is checked
  // before the result, so a hang is reported even if the error text turns out right.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error(),
            std::string(file().write_failure) + "The data folder is in use by another program");
  EXPECT_EQ(home_.read(file().path), before);
  // Once the holder is killed, change 1 must succeed. This shows the lock does not outlive the
  // process that held it.
  holder.kill();
  make_changes(1, 1);
  file().expect_changes(2);
}

// With umask 0022, a plain create would give 0644 files and 0755 folders. Expecting 0600 and 0700
// shows the modes are set explicitly rather than left to the umask.
TEST_P(DataFiles, CreatesItsFoldersAndANewFileForTheUserAlone) {
  ScopedUmask umask(0022);
  make_changes(0, 1);
  EXPECT_EQ(mode_of(path()), 0600u);
  // Walks up from the data folder to the scratch root, root excluded, checking every folder the
  // change had to create.
  for (fs::path created = folder(); created != home_.root(); created = created.parent_path()) {
    EXPECT_EQ(mode_of(created), 0700u) << created;
  }
}

// Both modes differ from the 0600 a new file gets, so finding them again after a replacement shows
// the old mode was carried over. The file is removed between rounds so that round two starts again
// at change 0.
TEST_P(DataFiles, KeepsTheModeOfTheFileItReplaces) {
  ScopedUmask umask(0022);
  for (mode_t mode : {0640, 0604}) {
    make_changes(0, 1);
    ASSERT_EQ(::chmod(path().c_str(), mode), 0);
    make_changes(1, 1);
    EXPECT_EQ(mode_of(path()), mode) << std::oct << mode;
    file().expect_changes(2);
    fs::remove(path());
  }
}

// Each case uses a fresh home in which the data file's path is a link into a separate dotfiles
// folder. After four changes the link must keep its exact text, and the copy must be a regular
// file, alone in its folder.
TEST_P(DataFiles, WritesThroughTheUsersLinkAndKeepsTheLink) {
  struct Case {
    const char* name;
    bool copy_exists;
    // Makes the link at `link` to the user's copy at `copy`.
    void (*make_link)(const fs::path& link, const fs::path& copy);
  };
  const Case cases[] = {
      {"an absolute link", true,
       [](const fs::path& link, const fs::path& copy) { fs::create_symlink(copy, link); }},
      {"a relative link", true,
       [](const fs::path& link, const fs::path& copy) {
         // A symlink's relative target resolves from the folder that holds the link, so the target
         // is computed relative to that folder.
         fs::create_symlink(copy.lexically_relative(link.parent_path()), link);
       }},
      {"a chain of links", true,
       [](const fs::path& link, const fs::path& copy) {
         // The outer link's target is a bare file name, so it resolves beside itself. The chain
         // runs link, then link.link, then the copy.
         fs::path middle = link.string() + ".link";
         fs::create_symlink(copy, middle);
         fs::create_symlink(middle.filename(), link);
       }},
      {"a dangling link", false,
       [](const fs::path& link, const fs::path& copy) { fs::create_symlink(copy, link); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchHome home;
    const fs::path link = home.path(file().path);
    const fs::path copy = home.path("dotfiles") + "/" + file_name();
    fs::create_directories(link.parent_path());
    fs::create_directories(copy.parent_path());
    // When the copy exists, change 0 first writes a real file, and the rename turns it into the
    // copy, so numbering resumes at 1. A dangling link starts with no file at all, and change 0
    // creates the copy through it.
    int first = 0;
    if (c.copy_exists) {
      make_changes(first++, 1);
      fs::rename(link, copy);
    }
    c.make_link(link, copy);
    // Read before the writes, so a link that was replaced or rewritten shows up as different text
    // afterwards.
    const fs::path link_text = fs::read_symlink(link);
    make_changes(first, 4 - first);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), link_text);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(copy)));
    // Only the data file may remain beside the link's target. No temporary file or second copy may
    // be left there.
    EXPECT_EQ(folder_names(copy.parent_path()), std::vector<std::string>{file_name()});
    file().expect_changes(4);
  }
}

// The link's target is its own name, so resolving it loops. The change must fail with the ELOOP
// message and leave the link untouched.
TEST_P(DataFiles, RefusesALinkThatLeadsToItself) {
  fs::create_directories(folder());
  fs::create_symlink(file_name(), path());
  auto changed = file().change(0);
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error(),
            std::string(file().write_failure) + "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(fs::read_symlink(path()), file_name());
}

// Three changes run in a child that has no /proc, once with descriptor links allowed and once with
// them refused. The parent then checks that the writes are visible and left nothing beside the
// file.
TEST_P(DataFiles, WritesWithoutProc) {
  if (::geteuid() != 0) GTEST_SKIP() << "a mount namespace of its own takes root";
  for (bool refuse_descriptor_links : {false, true}) {
    SCOPED_TRACE(refuse_descriptor_links ? "descriptor links refused" : "descriptor links allowed");
    ScratchHome home;
    int exit_code = run_without_proc(refuse_descriptor_links, [this] {
      for (int number = 0; number < 3; ++number) {
        // The child reports the error on stderr and exits 1. gtest assertions made in the child
        // would not reach the parent's results.
        if (auto changed = file().change(number); !changed) {
          std::fprintf(stderr, "%s\n", changed.error().c_str());
          return 1;
        }
      }
      return 0;
    });
    // SandboxRefused is a distinct exit code, so an environment that cannot build the sandbox
    // skips the test rather than failing it.
    if (exit_code == SandboxRefused) GTEST_SKIP() << "the system refused the sandbox";
    EXPECT_EQ(exit_code, 0);
    // Checked in the parent after the child exits, which shows the sandboxed writes reached the
    // real scratch home.
    file().expect_changes(3);
    EXPECT_EQ(folder_names(fs::path(home.path(file().path)).parent_path()),
              std::vector<std::string>{file_name()});
  }
}

// Twenty children, each without /proc, are killed after 0 to 3 changes plus up to 3000
// microseconds. One later change must leave only the data file, so whatever any kill left is
// cleared by the next write.
TEST_P(DataFiles, NothingAKilledChangeWithoutProcLeftOutlastsTheNextChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "a mount namespace of its own takes root";
  // A fresh seed each run, shown through SCOPED_TRACE, so a failing run can be repeated with the
  // same seed.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  for (int writer = 0; writer < 20; ++writer) {
    // The sandbox is entered only on the first call, inside the child, so the parent keeps /proc
    // for its own checks.
    int exit_code = kill_while_repeating(
        [this](int number) {
          // Descriptor links refused: the named temporary file is the one left to kill in.
          if (number == 0 && !enter_sandbox_without_proc(true)) ::_exit(SandboxRefused);
          (void)file().change(number);
        },
        std::uniform_int_distribution(0, 3)(random),
        std::uniform_int_distribution(0, 3000)(random));
    if (exit_code == SandboxRefused) GTEST_SKIP() << "the system refused the sandbox";
    // 128 + SIGKILL is the exit code expected for a child that died by the kill, rather than
    // finishing or being refused.
    EXPECT_EQ(exit_code, 128 + SIGKILL);
  }
  make_changes(0, 1);
  EXPECT_EQ(folder_names(folder()), std::vector<std::string>{file_name()});
}

// The name generator turns each element's name field into the test suffixes history and prefs.
INSTANTIATE_TEST_SUITE_P(HistoryAndPrefs, DataFiles, testing::ValuesIn(BothDataFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// A damaged history behind a link is set aside in the folder of the link's target, not the link's.
// The link itself stays, and the data folder holds only the link.
TEST(HistoryStore, KeepsADamagedHistoryBesideTheFileItsLinkLeadsTo) {
  ScratchHome home;
  home.write("dotfiles/history.json", "[1, 2");
  fs::create_directories(home.path("data/Quorvane"));
  // Two levels up from the data folder reach the scratch root, so the relative link resolves to
  // dotfiles/history.json.
  fs::create_symlink("../../dotfiles/history.json", home.path(HistoryFile));
  ASSERT_TRUE(history::append_history_entry("file", "after the damage", 1, true));
  EXPECT_TRUE(fs::is_symlink(home.path(HistoryFile)));
  EXPECT_EQ(folder_names(home.path("data/Quorvane")), std::vector<std::string>{"history.json"});
  std::vector<std::string> names = folder_names(home.path("dotfiles"));
  // Exactly two names are expected: the rewritten file and one damaged copy. The copy sorts second
  // because its name extends history.json.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "history.json");
  EXPECT_TRUE(is_damaged_copy_name(names[1])) << names[1];
  EXPECT_EQ(home.read("dotfiles/" + names[1]), "[1, 2");
  nlohmann::json entries = history::checked_history();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["target"], "after the damage");
}

}  // namespace
