/*
 * Tests the folder watcher against real file changes. It covers each kind of change to direct
 * entries, following the watched path when its folder is deleted, renamed or replaced, and
 * catching up after the system drops events. The fixture makes one watcher whose handler first
 * passes a gate, then records every reported path or error. Closing the gate holds the watcher
 * thread inside the handler so changes can pile up unread. Tests wait on the recorder for an
 * expected report instead of sleeping for a fixed time, and TearDown opens the gate so a held
 * handler can return.
 */
#include "platform/directory_watcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <unordered_set>

#include <gtest/gtest.h>

#include "support/event_recorder.h"
#include "support/scan_test_support.h"

namespace {

using platform::DirectoryWatcher;
using platform::WatchEventKind;

// One recorded report. For an error, kind is Modify and path holds the error text.
struct Seen {
  bool is_error;
  WatchEventKind kind;
  std::string path;
};

// True only for a report that is not an error and matches both kind and path.
bool has(const std::vector<Seen>& seen, WatchEventKind kind, const std::string& path) {
  for (const auto& item : seen) {
    if (!item.is_error && item.kind == kind && item.path == path) return true;
  }
  return false;
}

// While closed, holds the watcher thread inside the handler, as a busy machine would.
class HandlerGate {
 public:
  void close() {
    std::lock_guard guard(lock_);
    open_ = false;
  }
  void open() {
    {
      std::lock_guard guard(lock_);
      open_ = true;
    }
    changed_.notify_all();
  }
  void pass() {
    std::unique_lock guard(lock_);
    // holding_ is set only when the gate is closed. The test's wait then sees the handler actually
    // blocked, not merely passing through.
    holding_ = !open_;
    changed_.notify_all();
    // The wait releases the lock, so open() can set open_ and wake this thread.
    changed_.wait(guard, [&] { return open_; });
    holding_ = false;
  }
  bool wait_until_holding() {
    std::unique_lock guard(lock_);
    // Gives up and returns false after 20 seconds if no handler call arrived.
    return changed_.wait_for(guard, std::chrono::seconds(20), [&] { return holding_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = true;
  bool holding_ = false;
};

class DirectoryWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = DirectoryWatcher::create([this](const platform::WatchReport& report) {
      gate.pass();
      // An error report is stored as an error entry with its message, so tests can find it and
      // reject it.
      if (!report) return recorder.add({true, WatchEventKind::Modify, report.error()});
      for (const auto& path : report->paths) recorder.add({false, report->kind, path});
    });
    ASSERT_TRUE(created) << created.error();
    watcher = std::move(*created);
  }
  void TearDown() override { gate.open(); }

  // Holds the watcher thread in the handler from the next report on, which a change in the
  // watched folder brings.
  void hold_the_watcher(const std::string& watched) {
    gate.close();
    // Writing trigger.txt brings a report, and its handler call then blocks in the closed gate.
    std::ofstream(watched + "/trigger.txt") << "x";
    ASSERT_TRUE(gate.wait_until_holding());
  }

  bool wait_for_report(WatchEventKind kind, const std::string& path) {
    return recorder.wait_for([&](const auto& seen) { return has(seen, kind, path); });
  }

  TempFolder folder;
  Recorder<Seen> recorder;
  HandlerGate gate;
  std::unique_ptr<DirectoryWatcher> watcher;
};

TEST_F(DirectoryWatcherTest, ReportsEachKindOfChangeToDirectEntries) {
  ASSERT_TRUE(watcher->watch(folder.path()));
  std::string created = folder / "new.txt";
  std::string renamed = folder / "renamed.txt";
  folder.write("new.txt", "hello");
  ASSERT_EQ(::chmod(created.c_str(), 0600), 0);
  std::filesystem::rename(created, renamed);
  std::filesystem::remove(renamed);

  struct Case {
    WatchEventKind kind;
    std::string path;
  };
  const Case expected[] = {
      {WatchEventKind::Create, created},              // IN_CREATE
      {WatchEventKind::Modify, created},              // the write and the chmod
      {WatchEventKind::ClosedAfterWriting, created},  // the close after the write
      {WatchEventKind::Modify, renamed},              // both names of a rename are modify events
      {WatchEventKind::Remove, renamed},
  };
  for (const auto& [kind, path] : expected) {
    EXPECT_TRUE(recorder.wait_for([&](const auto& seen) { return has(seen, kind, path); }))
        << path << " kind " << static_cast<int>(kind);
  }
}

// A close after writing is reported as such, never as a change: by itself it changes nothing.
// A close after reading is not reported at all.
TEST_F(DirectoryWatcherTest, ReportsACloseAfterWritingAsItsOwnKind) {
  std::string file = folder.write("held.txt", "same");
  ASSERT_TRUE(watcher->watch(folder.path()));
  // The file is opened read-only, then write-only, and closed each time without writing. Only the
  // write-only close may be reported.
  for (int flags : {O_RDONLY, O_WRONLY}) {
    int fd = ::open(file.c_str(), flags);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  // marker.txt is made after both closes. Once its Create arrives, the earlier reports for
  // held.txt are in.
  std::string marker = folder.write("marker.txt", "x");
  ASSERT_TRUE(wait_for_report(WatchEventKind::Create, marker));
  std::vector<WatchEventKind> kinds;
  for (const auto& item : recorder.items()) {
    if (item.path == file) kinds.push_back(item.kind);
  }
  EXPECT_EQ(kinds, std::vector<WatchEventKind>{WatchEventKind::ClosedAfterWriting});
}

TEST_F(DirectoryWatcherTest, ReportsARenameAsAModifyOfEachName) {
  std::string old_name = folder.write("report.tmp", "x");
  std::string new_name = folder / "report.pdf";
  ASSERT_TRUE(watcher->watch(folder.path()));
  std::filesystem::rename(old_name, new_name);
  for (const auto& path : {old_name, new_name}) {
    EXPECT_TRUE(recorder.wait_for([&](const auto& seen) {
      return has(seen, WatchEventKind::Modify, path);
    })) << path;
  }
  // Moving away is never reported as a removal.
  for (const auto& item : recorder.items()) EXPECT_NE(item.kind, WatchEventKind::Remove);
}

TEST_F(DirectoryWatcherTest, ReportsNothingFromInsideSubFolders) {
  folder.make_folder("inner");
  ASSERT_TRUE(watcher->watch(folder.path()));
  folder.write("inner/deep.txt", "x");
  // The marker is written after the inner file, so its report shows the watcher has caught up.
  folder.write("marker.txt", "x");
  ASSERT_TRUE(recorder.wait_for(
      [&](const auto& seen) { return has(seen, WatchEventKind::Create, folder / "marker.txt"); }));
  for (const auto& item : recorder.items()) EXPECT_NE(item.path, folder / "inner/deep.txt");
}

TEST_F(DirectoryWatcherTest, NamesEachEventUnderItsOwnFolder) {
  std::string first = folder.make_folder("first");
  std::string second = folder.make_folder("second");
  ASSERT_TRUE(watcher->watch(first));
  // With a trailing slash, events are still named under the plain folder path, as the expected
  // paths show.
  ASSERT_TRUE(watcher->watch(second + "/"));
  for (const auto& path : {folder.write("first/a.txt", "a"), folder.write("second/b.txt", "b")}) {
    EXPECT_TRUE(recorder.wait_for([&](const auto& seen) {
      return has(seen, WatchEventKind::Create, path);
    })) << path;
  }
}

TEST_F(DirectoryWatcherTest, ReleasingTheWatcherEndsTheWatchAndReleasesTheHandler) {
  auto token = std::make_shared<int>(0);
  auto created = DirectoryWatcher::create([token](const platform::WatchReport&) {});
  ASSERT_TRUE(created);
  ASSERT_TRUE((*created)->watch(folder.path()));
  // The handler copy kept by the watcher holds the second reference to token.
  EXPECT_EQ(token.use_count(), 2);
  created->reset();
  // Resetting the watcher releases its handler, which drops the count back to one.
  EXPECT_EQ(token.use_count(), 1);
}

TEST_F(DirectoryWatcherTest, RefusesWhatIsNotAnExistingFolder) {
  folder.write("file.txt", "x");
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {folder / "missing", "No such file or directory (os error 2)"},
      {folder / "file.txt", "Not a directory (os error 20)"},
      // Not the folder it would name cut short at the NUL.
      {folder.path() + std::string("\0junk", 5), "No such file or directory (os error 2)"},
  };
  for (const auto& [path, error] : cases) {
    auto watching = watcher->watch(path);
    ASSERT_FALSE(watching) << path;
    EXPECT_EQ(watching.error(), error);
  }
}

// A watch follows the folder's path: however the folder goes and a folder comes back to the
// path, the new one is watched, and changes in the old one (wherever it went) are not reported
// under the path.
TEST_F(DirectoryWatcherTest, WatchesTheFolderThatComesBackToThePath) {
  namespace fs = std::filesystem;
  struct Going {
    const char* how;
    std::string taken;  // the folder taken away: the watched one or its parent
    std::string to;     // where it is renamed to; empty when it is deleted
  };
  const std::string watched_relative = "parent/watched";
  const Going goings[] = {
      {"deleted", "parent/watched", ""},
      {"renamed", "parent/watched", "parent/aside"},
      {"deleted with its parent", "parent", ""},
      {"moved with its parent", "parent", "moved"},
  };
  int run = 0;
  // Four ways the folder goes, each followed by a folder made in place or renamed in with a file
  // already inside. That gives eight runs, each in its own base folder.
  for (const auto& [how, taken, to] : goings) {
    for (bool renamed_in : {false, true}) {
      std::string base = folder.make_folder("run" + std::to_string(run++));
      std::string watched = base + "/" + watched_relative;
      fs::create_directories(watched);
      fs::create_directories(base + "/incoming");
      std::ofstream(base + "/incoming/carried.txt") << "carried";
      ASSERT_TRUE(watcher->watch(watched));
      if (to.empty()) {
        fs::remove_all(base + "/" + taken);
      } else {
        fs::rename(base + "/" + taken, base + "/" + to);
        // Where the watched folder went. For "moved with its parent", substr(6) of
        // "parent/watched" is "/watched", giving base/moved/watched.
        std::string went = base + "/" + to + watched_relative.substr(taken.size());
        // Written into the departed folder after it left; no report may name it.
        std::ofstream(went + "/stray.txt") << "not in the watched folder";
      }
      if (renamed_in) {
        fs::create_directories(base + "/parent");
        fs::rename(base + "/incoming", watched);
        // carried.txt was written before the folder arrived, yet it must be reported as created.
        EXPECT_TRUE(wait_for_report(WatchEventKind::Create, watched + "/carried.txt")) << how;
      } else {
        fs::create_directories(watched);
      }
      std::ofstream(watched + "/new.txt") << "new";
      EXPECT_TRUE(wait_for_report(WatchEventKind::Create, watched + "/new.txt"))
          << how << (renamed_in ? ", then a folder renamed in" : ", then made again");
    }
  }
  // Across all runs there was no error, and no stray file appears under any path.
  for (const auto& item : recorder.items()) {
    EXPECT_FALSE(item.is_error) << item.path;
    EXPECT_EQ(item.path.find("stray"), std::string::npos) << item.path;
  }
}

TEST_F(DirectoryWatcherTest, ReportsWhatArrivedWhileTheFolderWasAway) {
  std::string watched = folder.make_folder("watched");
  std::string aside = folder / "aside";
  ASSERT_TRUE(watcher->watch(watched));
  std::filesystem::rename(watched, aside);
  // Written while the folder is away; it may be reported only once the folder is back on the path.
  std::ofstream(aside + "/while_away.txt") << "x";
  std::filesystem::rename(aside, watched);
  EXPECT_TRUE(wait_for_report(WatchEventKind::Create, watched + "/while_away.txt"));
  // Nothing may be reported under the path where the folder was while away.
  for (const auto& item : recorder.items()) EXPECT_FALSE(item.path.starts_with(aside)) << item.path;
}

TEST_F(DirectoryWatcherTest, ReportsWhatAFolderMadeAgainHeldBeforeItWasWatched) {
  std::string watched = folder.make_folder("watched");
  ASSERT_TRUE(watcher->watch(watched));
  // The held watcher cannot notice the removal until early.txt already exists in the new folder.
  hold_the_watcher(watched);
  std::filesystem::remove_all(watched);
  std::filesystem::create_directory(watched);
  std::ofstream(watched + "/early.txt") << "arrived before the watch did";
  gate.open();
  // The new folder's existing entries must be reported when the watcher takes it up.
  EXPECT_TRUE(wait_for_report(WatchEventKind::Create, watched + "/early.txt"));
}

// More changes than the system queues while the watcher is busy: the dropped ones are made up
// for by reporting every entry of the folder.
TEST_F(DirectoryWatcherTest, ReportsEveryEntryAfterChangesWereDropped) {
  std::size_t queue_limit = 0;
  // The system's queue limit decides how many files it takes to overflow it.
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queue_limit;
  ASSERT_GT(queue_limit, 0u);
  if (queue_limit > 200'000) GTEST_SKIP() << "the queue limit is too high to overflow here";
  std::string watched = folder.make_folder("watched");
  ASSERT_TRUE(watcher->watch(watched));
  hold_the_watcher(watched);
  // Each file makes three changes (created, written, closed).
  std::size_t files = queue_limit / 2 + 100;
  for (std::size_t i = 0; i < files; ++i) {
    std::ofstream(watched + "/file" + std::to_string(i)) << "x";
  }
  gate.open();
  // The reports so far, read once each: they may run to tens of thousands.
  std::unordered_set<std::string> reported;
  std::size_t read_up_to = 0;
  // Each check reads only the reports added since the last one, keeping the set current without
  // scanning the whole list again.
  bool all_reported = recorder.wait_for([&](const std::vector<Seen>& seen) {
    for (; read_up_to < seen.size(); ++read_up_to) reported.insert(seen[read_up_to].path);
    for (std::size_t i = 0; i < files; ++i) {
      if (!reported.contains(watched + "/file" + std::to_string(i))) return false;
    }
    return true;
  });
  // On failure, shows how many of the files had been reported.
  EXPECT_TRUE(all_reported) << reported.size() << " of " << files << " files reported";
}

}  // namespace
