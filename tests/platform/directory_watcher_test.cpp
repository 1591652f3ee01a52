#include "platform/directory_watcher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/event_recorder.h"
#include "support/scan_test_support.h"

namespace {

using platform::DirectoryWatcher;
using platform::WatchEventKind;

struct Seen {
  bool is_error;
  WatchEventKind kind;
  std::string path;
};

bool has(const std::vector<Seen>& seen, WatchEventKind kind, const std::string& path) {
  for (const auto& item : seen) {
    if (!item.is_error && item.kind == kind && item.path == path) return true;
  }
  return false;
}

class DirectoryWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = DirectoryWatcher::create([this](const platform::WatchReport& report) {
      if (!report) return recorder.add({true, WatchEventKind::Modify, report.error()});
      for (const auto& path : report->paths) recorder.add({false, report->kind, path});
    });
    ASSERT_TRUE(created) << created.error();
    watcher = std::move(*created);
  }

  TempFolder folder;
  Recorder<Seen> recorder;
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
      {WatchEventKind::Create, created},  // IN_CREATE
      {WatchEventKind::Modify, created},  // the write, its close and the chmod
      {WatchEventKind::Modify, renamed},  // both names of a rename are modify events
      {WatchEventKind::Remove, renamed},
  };
  for (const auto& [kind, path] : expected) {
    EXPECT_TRUE(recorder.wait_for([&](const auto& seen) { return has(seen, kind, path); }))
        << path << " kind " << static_cast<int>(kind);
  }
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
  for (const auto& item : recorder.items()) EXPECT_NE(item.kind, WatchEventKind::Remove);
}

TEST_F(DirectoryWatcherTest, ReportsNothingFromInsideSubFolders) {
  folder.make_folder("inner");
  ASSERT_TRUE(watcher->watch(folder.path()));
  folder.write("inner/deep.txt", "x");
  folder.write("marker.txt", "x");
  ASSERT_TRUE(recorder.wait_for(
      [&](const auto& seen) { return has(seen, WatchEventKind::Create, folder / "marker.txt"); }));
  for (const auto& item : recorder.items()) EXPECT_NE(item.path, folder / "inner/deep.txt");
}

TEST_F(DirectoryWatcherTest, NamesEachEventUnderItsOwnFolder) {
  std::string first = folder.make_folder("first");
  std::string second = folder.make_folder("second");
  ASSERT_TRUE(watcher->watch(first));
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
  EXPECT_EQ(token.use_count(), 2);
  created->reset();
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
  };
  for (const auto& [path, error] : cases) {
    auto watching = watcher->watch(path);
    ASSERT_FALSE(watching) << path;
    EXPECT_EQ(watching.error(), error);
  }
}

}  // namespace
