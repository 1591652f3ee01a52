#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

#include "platform/files.h"
#include "support/forked_children.h"
#include "support/temp_folder.h"

namespace {

// Whether someone holds the folder's lock, asked without waiting for it.
bool is_held(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + folder);
  bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

TEST(FolderLock, KeepsOthersOutWhileItLivesInThisProcess) {
  TempFolder folder;
  {
    auto lock = platform::FolderLock::take(folder.path());
    ASSERT_TRUE(lock) << lock.error();
    EXPECT_TRUE(is_held(folder.path()));
  }
  EXPECT_FALSE(is_held(folder.path()));
}

TEST(FolderLock, IsLetGoOfWhenItsHolderIsKilled) {
  TempFolder folder;
  std::optional<platform::FolderLock> held;
  int exit_code = kill_when_ready([&] {
    auto lock = platform::FolderLock::take(folder.path());
    if (!lock) ::_exit(1);
    held.emplace(std::move(*lock));
    if (!is_held(folder.path())) ::_exit(1);
  });
  EXPECT_EQ(exit_code, 128 + SIGKILL);
  EXPECT_FALSE(is_held(folder.path()));
  EXPECT_TRUE(platform::FolderLock::take(folder.path()));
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
    auto lock = platform::FolderLock::take(c.folder);
    ASSERT_FALSE(lock) << c.name;
    EXPECT_EQ(lock.error(), platform::os_error_text(c.error)) << c.name;
  }
}

}  // namespace
