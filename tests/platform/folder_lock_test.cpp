/*
 * Tests platform::FolderLock::take, which locks a folder within a wait limit and returns either
 * the lock or an error text. is_held checks the lock from outside with a non-blocking flock on a
 * fresh descriptor. The tests cover release at the end of a scope, release when the holding
 * process is killed, open errors for a missing folder and for a file, giving up on a holder that
 * never lets go, and waiting for a holder that exits soon.
 */
#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <optional>

#include "platform/data_file.h"
#include "platform/files.h"
#include "support/forked_children.h"
#include "support/temp_folder.h"

namespace {

// Whether someone holds the folder's lock, asked without waiting for it.
bool is_held(const std::string& folder) {
  // A new open gives a separate open file description, so flock conflicts with the lock even when
  // this same process holds it.
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + folder);
  // Only EWOULDBLOCK counts as held, and any other failure reads as not held. A probe that
  // succeeds takes the lock itself, and the close below releases it again.
  bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

TEST(FolderLock, KeepsOthersOutWhileItLivesInThisProcess) {
  TempFolder folder;
  {
    // The lock lives only inside this block, so the check after the block expects its destructor
    // to have released the folder.
    auto lock = platform::FolderLock::take(folder.path(), platform::DataFolderLockWait);
    ASSERT_TRUE(lock) << lock.error();
    EXPECT_TRUE(is_held(folder.path()));
  }
  EXPECT_FALSE(is_held(folder.path()));
}

TEST(FolderLock, IsLetGoOfWhenItsHolderIsKilled) {
  TempFolder folder;
  std::optional<platform::FolderLock> held;
  // The lambda moves the lock into `held`, so the lock outlives the lambda. The expected exit code
  // of 128 + SIGKILL, and not the 1 from a failed step, shows that the process died while still
  // holding the lock.
  int exit_code = kill_when_ready([&] {
    auto lock = platform::FolderLock::take(folder.path(), platform::DataFolderLockWait);
    if (!lock) ::_exit(1);
    held.emplace(std::move(*lock));
    if (!is_held(folder.path())) ::_exit(1);
  });
  EXPECT_EQ(exit_code, 128 + SIGKILL);
  // The lock must not outlive its killed holder, so a new take succeeds at once.
  EXPECT_FALSE(is_held(folder.path()));
  EXPECT_TRUE(platform::FolderLock::take(folder.path(), platform::DataFolderLockWait));
}

TEST(FolderLock, ReportsAFolderItCannotOpen) {
  TempFolder folder;
  struct Case {
    const char* name;
    std::string folder;
    int error;
  };
  const Case cases[] = {
      {"a missing folder", folder / "absent", ENOENT},
      {"a file", folder.write("file", "not a folder"), ENOTDIR},
  };
  for (const Case& c : cases) {
    auto lock = platform::FolderLock::take(c.folder, platform::DataFolderLockWait);
    ASSERT_FALSE(lock) << c.name;
    // The expected text comes from os_error_text, so the test does not depend on how the system
    // words ENOENT or ENOTDIR.
    EXPECT_EQ(lock.error(), platform::os_error_text(c.error)) << c.name;
  }
}

TEST(FolderLock, GivesUpOnAHolderThatNeverLetsGo) {
  TempFolder folder;
  WaitingChild holder(take_folder_lock(folder.path()));
  // A short limit of 200 ms keeps this test quick.
  constexpr std::chrono::milliseconds MaxWait{200};
  const auto start = std::chrono::steady_clock::now();
  auto lock = platform::FolderLock::take(folder.path(), MaxWait);
  // take must have waited out the whole limit before giving up, rather than failing at the first
  // conflict.
  EXPECT_GE(std::chrono::steady_clock::now() - start, MaxWait);
  ASSERT_FALSE(lock);
  // A busy folder gets its own message instead of the system's error text.
  EXPECT_EQ(lock.error(), "The data folder is in use by another program");
  holder.kill();
  EXPECT_TRUE(platform::FolderLock::take(folder.path(), MaxWait));
}

TEST(FolderLock, WaitsForAHolderThatLetsGo) {
  TempFolder folder;
  ChildReport report;
  // The child takes the lock, reports that it holds it, keeps it for about 100 ms, and then exits
  // with 0, which drops the lock.
  pid_t holder = fork_running([&] {
    take_folder_lock(folder.path())();
    report.send();
    ::usleep(100000);
    return 0;
  });
  report.close_sending_end();
  ASSERT_TRUE(report.receive());
  EXPECT_TRUE(is_held(folder.path()));
  // The lock is held at this point, so this take succeeds only if DataFolderLockWait is longer
  // than the child's hold.
  auto lock = platform::FolderLock::take(folder.path(), platform::DataFolderLockWait);
  EXPECT_TRUE(lock) << lock.error();
  EXPECT_EQ(wait_for_exit(holder), 0);
}

}  // namespace
