/*
 * Tests write_file_atomically, which replaces a file whole and reports a failure as the system's
 * error text, and remove_unfinished_writes, which deletes temporary files left by interrupted
 * writes of one file. The checks cover the written contents and that the target is the only file
 * left. New files get mode 0600 under any umask, and a replaced file keeps its mode. A write that
 * fails or is killed leaves the old contents. Only names of the exact temporary pattern are
 * removed. Where the kernel permits, the unnamed file is linked from its descriptor.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/unique_fd.h"
#include "support/forked_children.h"
#include "support/sandbox.h"
#include "support/temp_folder.h"

namespace {

std::string contents_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the file as raw bytes; a missing file gives an empty string.
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(WriteFileAtomically, ReplacesTheFileWholeAndLeavesNoTemporaryBehind) {
  TempFolder folder;
  const std::string target = folder / "prefs.json";
  for (const std::string& contents :
       std::vector<std::string>{"first", "", std::string(200000, 'x')}) {
    ASSERT_TRUE(platform::write_file_atomically(target, contents));
    EXPECT_EQ(contents_of(target), contents);
    EXPECT_EQ(folder_names(folder.path()), std::vector<std::string>{"prefs.json"});
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask drops the file-type bits, keeping only the permission bits.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
  }
}

mode_t mode_of(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + path);
  return info.st_mode & 07777;
}

TEST(WriteFileAtomically, GivesANewFileToTheUserAloneWhateverTheUmask) {
  // For each umask, the new file must come out as exactly 0600.
  for (mode_t mask : {0000, 0022, 0077}) {
    ScopedUmask umask(mask);
    TempFolder folder;
    ASSERT_TRUE(platform::write_file_atomically(folder / "history.json", "new"));
    EXPECT_EQ(mode_of(folder / "history.json"), 0600u) << "umask " << std::oct << mask;
  }
}

TEST(WriteFileAtomically, KeepsTheModeOfTheFileItReplaces) {
  ScopedUmask umask(0022);
  // 0400 shows that replacing a file needs no write permission on it. 0755 and 0604 keep bits that
  // the umask of 0022 would otherwise affect or that 0600 lacks.
  for (mode_t mode : {0640, 0604, 0644, 0400, 0755}) {
    TempFolder folder;
    const std::string target = folder.write("history.json", "old");
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    ASSERT_TRUE(platform::write_file_atomically(target, "new"));
    EXPECT_EQ(contents_of(target), "new");
    EXPECT_EQ(mode_of(target), mode) << std::oct << mode;
  }
}

TEST(WriteFileAtomically, ReportsAFailureAndKeepsWhatWasThere) {
  TempFolder folder;
  const std::string kept = folder.write("kept/history.json", "old");
  // "history.json.d" is a non-empty folder, so writing a file at that name fails with EISDIR.
  folder.make_folder("kept/history.json.d/inside");
  struct Case {
    const char* name;
    std::string target;
    int error;
  };
  const Case cases[] = {
      {"missing folder", folder / "absent/history.json", ENOENT},
      {"a folder in the way", folder / "kept/history.json.d", EISDIR},
  };
  for (const auto& c : cases) {
    auto written = platform::write_file_atomically(c.target, "new");
    ASSERT_FALSE(written) << c.name;
    EXPECT_EQ(written.error(), platform::os_error_text(c.error)) << c.name;
  }
  EXPECT_EQ(contents_of(kept), "old");
  // The folder must hold history.json and history.json.d, with no leftover temporary.
  EXPECT_EQ(folder_names(folder / "kept").size(), 2u);  // history.json and the folder only
}

// A write that goes past RLIMIT_FSIZE ends the process with SIGXFSZ right inside its write,
// as a kill at that moment would.
TEST(WriteFileAtomically, LeavesNothingBehindWhenKilledWhileWriting) {
  TempFolder folder;
  // The probe skips the test where the file system cannot create an O_TMPFILE file.
  int probe = ::open(folder.path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (probe < 0) GTEST_SKIP() << "no unnamed files on this file system";
  ::close(probe);
  const std::string target = folder.write("history.json", "old");
  pid_t writer = fork_running([&] {
    const rlimit no_core{0, 0};
    // A 4096-byte file-size limit stops the 100000-byte write part way. RLIMIT_CORE of zero keeps
    // the signal from leaving a core file behind.
    const rlimit small_files{4096, 4096};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::setrlimit(RLIMIT_FSIZE, &small_files);
    (void)platform::write_file_atomically(target, std::string(100000, 'x'));
    return 0;
  });
  // wait_for_exit reports a child ended by a signal as 128 plus the signal number.
  EXPECT_EQ(wait_for_exit(writer), 128 + SIGXFSZ);
  // The killed write's file never got a name, so only the old file remains.
  EXPECT_EQ(folder_names(folder.path()), std::vector<std::string>{"history.json"});
  EXPECT_EQ(contents_of(target), "old");
}

TEST(RemoveUnfinishedWrites, RemovesTheTemporaryFilesOfWritesOfThatFileOnly) {
  TempFolder folder;
  const std::string target = folder.write("history.json", "history");
  // Removed names are the target's name followed by ".unfinished-" and exactly six letters or
  // digits.
  const std::vector<std::string> unfinished = {"history.json.unfinished-x9Y8z7",
                                               "history.json.unfinished-abcdef",
                                               "history.json.unfinished-ABC123"};
  // Kept names each miss the pattern in one way: another suffix, five or seven characters, a
  // hyphen among the six, a capital U, a missing dot or hyphen, or another file's name.
  const std::vector<std::string> kept = {
      "history.json",
      // Copies of the user's own, though six of mkstemp's characters follow the dot.
      "history.json.AbC123",
      "history.json.q1W2e3",
      "history.json.Backup",
      "history.json.BACKUP",
      "history.json.old123",
      "history.json.Copy01",
      "history.json.backup",
      "history.json.AbC12",
      "history.json.AbC1234",
      "history.json.Ab-123",
      "history.json.damaged-20260101T000000Z",
      "history.json.damaged-20260101T000000Z-2",
      "history.json.unfinished-x9Y8z",
      "history.json.unfinished-",
      "history.json.unfinished-x9Y8z76",
      "history.json.unfinished-x9-8z7",
      "history.json.Unfinished-x9Y8z7",
      "history.jsonXAbC123",
      "history.json.unfinishedx9Y8z7",
      "prefs.json.unfinished-x9Y8z7",
      "xhistory.json.unfinished-x9Y8z7",
  };
  for (const std::string& name : unfinished) folder.write(name, "partial copy");
  for (const std::string& name : kept) {
    if (name != "history.json") folder.write(name, "kept: " + name);
  }
  // A folder matching the pattern stays, because only files are removed.
  folder.make_folder("history.json.unfinished-QwE456");  // only files are removed
  {
    // The descriptor closes at the end of the block, before the folder is listed.
    const platform::UniqueFd listed(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_TRUE(listed.is_open());
    platform::remove_unfinished_writes(listed.get(), "history.json");
  }
  std::vector<std::string> expected = kept;
  expected.push_back("history.json.unfinished-QwE456");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder_names(folder.path()), expected);
  EXPECT_EQ(contents_of(target), "history");
  for (const std::string& name : kept) {
    if (name != "history.json") {
      EXPECT_EQ(contents_of(folder / name), "kept: " + name);
    }
  }
}

// Where the kernel lets the program link the unnamed file from its descriptor, that is how it
// is named: the route through /proc, refused here, is never taken.
TEST(WriteFileAtomically, LinksTheUnnamedFileFromItsDescriptorWhereAllowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "older kernels allow it only with CAP_DAC_READ_SEARCH";
  TempFolder folder;
  const std::string target = folder.write("history.json", "old");
  int exit_code = wait_for_exit(fork_running([&] {
    // Only linkat calls carrying AT_SYMLINK_FOLLOW, the flag the /proc route uses, are refused
    // with EPERM, so success shows the descriptor route was taken.
    if (!refuse_linkat_with_flag(AT_SYMLINK_FOLLOW, EPERM)) return SandboxRefused;
    return platform::write_file_atomically(target, "new") ? 0 : 1;
  }));
  // SandboxRefused means the child could not install the filter; the test is skipped, not failed.
  if (exit_code == SandboxRefused) GTEST_SKIP() << "no seccomp filter allowed here";
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(contents_of(target), "new");
  EXPECT_EQ(folder_names(folder.path()), std::vector<std::string>{"history.json"});
}

}  // namespace
