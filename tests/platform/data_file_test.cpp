/*
 * Tests the data-file helpers on real files, links and folders. These cover bounded reading that
 * refuses special files, locking a file for change through the chain of links that leads to it,
 * and giving a locked file a second name. They also cover creating data folders through links. A
 * missing file reads as an empty optional rather than a failure. One test needs root to make links
 * owned by another account.
 */
#include "platform/data_file.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/data_file_fixtures.h"
#include "support/temp_folder.h"
#include "support/user_account.h"

namespace {

TEST(ReadDataFile, ReadsAFileUpToTheLimitAndRefusesOneByteMore) {
  TempFolder folder;
  std::string path = folder.write("data", "0123456789");
  // The limit is inclusive: the 10-byte file reads with a limit of 10 and fails with 9, and the
  // message names the limit.
  EXPECT_EQ(platform::read_data_file(path, 10), "0123456789");
  auto over = platform::read_data_file(path, 9);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "File larger than 9 bytes");
}

TEST(ReadDataFile, RefusesWhatIsNoRegularFileWithoutBlocking) {
  // Each fixture kind must fail with its own listed error and return rather than block.
  for (const UnreadableDataFile& kind : UnreadableDataFiles) {
    TempFolder folder;
    make_unreadable_data_file(kind, folder / "data");
    auto read = platform::read_data_file(folder / "data", 64 * 1024 * 1024);
    ASSERT_FALSE(read) << kind.name;
    EXPECT_EQ(read.error(), kind.read_error) << kind.name;
  }
  TempFolder folder;
  EXPECT_EQ(platform::read_data_file(folder.make_folder("sub"), 100).error(), "Not a regular file");
  // A missing path is not a failure: it reads as nullopt.
  EXPECT_EQ(platform::read_data_file(folder / "missing", 100), std::nullopt);
}

TEST(KeepUnderNewName, GivesTheFileASecondNameButNeverTakesAnother) {
  TempFolder folder;
  std::string file = folder.write("history", "damaged");
  std::string taken = folder.write("copy-1", "an earlier copy");
  {
    // The change lock is held until the end of this block.
    auto change = platform::lock_for_change(file);
    ASSERT_TRUE(change) << change.error();
    // A taken name is never overwritten: the answer is false and copy-1 keeps its bytes.
    EXPECT_EQ(change->keep_under_new_name("copy-1"), false);
    EXPECT_EQ(platform::read_data_file(taken, 100), "an earlier copy");
    EXPECT_EQ(change->keep_under_new_name("copy-2"), true);
    EXPECT_EQ(platform::read_data_file(folder / "copy-2", 100), "damaged");
    // The file keeps its own name until something replaces it.
    EXPECT_EQ(platform::read_data_file(file, 100), "damaged");
  }
  auto missing = platform::lock_for_change(folder / "missing");
  ASSERT_TRUE(missing) << missing.error();
  // With no file to name, the answer is an empty optional instead of true or false.
  EXPECT_FALSE(missing->keep_under_new_name("copy-3").has_value());
}

// Missing folders are made on the way as the links of the user's lead, also where a link leads
// to nothing yet; what stands in the way fails as mkdir would.
TEST(CreateDataFolder, MakesTheMissingFoldersWhereTheUsersLinksLead) {
  TempFolder folder;
  folder.make_folder("share");
  std::filesystem::create_symlink(folder / "share", folder / "to-share");
  std::filesystem::create_symlink("elsewhere/deeper", folder / "dangling");
  folder.write("file", "not a folder");
  struct Case {
    const char* name;
    std::string path;
    std::string made;  // the folder that is there afterwards, reached without links
  };
  // symlink_status does not follow links, so each case passes only if a real folder stands at the
  // resolved place.
  const Case cases[] = {
      {"nested missing folders", folder / "a/b/c", folder / "a/b/c"},
      {"through a link to a folder", folder / "to-share/Quorvane", folder / "share/Quorvane"},
      {"through a link to nothing yet", folder / "dangling/Quorvane",
       folder / "elsewhere/deeper/Quorvane"},
      {"an existing folder", folder / "share", folder / "share"},
  };
  for (const Case& c : cases) {
    auto created = platform::create_data_folder(c.path);
    ASSERT_TRUE(created) << c.name << ": " << created.error();
    EXPECT_EQ(std::filesystem::symlink_status(c.made).type(), std::filesystem::file_type::directory)
        << c.name;
  }
  // The dangling link itself is kept; the folders are made where it leads.
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "dangling"));
  // Both the file itself and a path beneath it give the same ENOTDIR text.
  for (const std::string& blocked : {folder / "file", folder / "file/sub"}) {
    auto created = platform::create_data_folder(blocked);
    ASSERT_FALSE(created) << blocked;
    EXPECT_EQ(created.error(), "Not a directory (os error 20)") << blocked;
  }
}

// A chain of `count` links in `folder`, "link-<count>" leading to "link-<count - 1>" and so on,
// "link-1" to `end`; the first link's path.
std::string link_chain(const TempFolder& folder, int count, const std::string& end) {
  // With a count of 0 no link is made and end itself comes back.
  std::string next = end;
  for (int link = 1; link <= count; ++link) {
    std::string name = folder / ("links/link-" + std::to_string(link));
    std::filesystem::create_symlink(next, name);
    next = name;
  }
  return next;
}

TEST(LockForChange, ChangesTheFileAtTheEndOfItsLinks) {
  TempFolder folder;
  folder.make_folder("links");
  const std::string copy = folder.write("copies/data", "the user's copy");
  struct Case {
    const char* name;
    std::string path;
    std::string file;  // lexically, the file that a change replaces
  };
  // A link is followed to a regular file or to nothing. A link to a device or a folder stays the
  // file that a change would replace.
  const Case cases[] = {
      {"a file", copy, copy},
      {"a missing file", folder / "links/missing", folder / "links/missing"},
      {"an absolute link", link_chain(folder, 1, copy), copy},
      {"a relative link",
       [&] {
         std::filesystem::create_symlink("../copies/data", folder / "links/relative");
         return folder / "links/relative";
       }(),
       copy},
      {"a chain of links, relative and absolute",
       [&] {
         std::filesystem::create_symlink("relative", folder / "links/to-relative");
         std::filesystem::create_symlink(folder / "links/to-relative", folder / "links/chain");
         return folder / "links/chain";
       }(),
       copy},
      {"a dangling link",
       [&] {
         std::filesystem::create_symlink("../copies/new", folder / "links/dangling");
         return folder / "links/dangling";
       }(),
       folder / "copies/new"},
      {"a link to a device",
       [&] {
         std::filesystem::create_symlink("/dev/zero", folder / "links/device");
         return folder / "links/device";
       }(),
       folder / "links/device"},
      {"a link to a folder",
       [&] {
         std::filesystem::create_symlink("../copies", folder / "links/folder");
         return folder / "links/folder";
       }(),
       folder / "links/folder"},
  };
  for (const Case& c : cases) {
    auto change = platform::lock_for_change(c.path);
    ASSERT_TRUE(change) << c.name << ": " << change.error();
    // lexically_normal removes the ".." left by relative targets before the comparison.
    EXPECT_EQ(std::filesystem::path(change->file()).lexically_normal(), c.file) << c.name;
  }
  // Taking the lock changes nothing by itself, so the file keeps its bytes after every case.
  EXPECT_EQ(platform::read_data_file(copy, 100), "the user's copy");
}

TEST(LockForChange, FollowsFortyLinksAndRefusesOneMore) {
  TempFolder folder;
  folder.make_folder("links");
  const std::string copy = folder.write("copy", "the user's copy");
  const std::string forty = link_chain(folder, 40, copy);
  // Forty links resolve to the file. A forty-first link, or a link to itself, fails with ELOOP.
  EXPECT_EQ(platform::lock_for_change(forty)->file(), copy);
  std::filesystem::create_symlink(forty, folder / "links/one-more");
  const std::string loop = folder / "links/loop";
  std::filesystem::create_symlink(loop, loop);
  for (const std::string& path : {folder / "links/one-more", loop}) {
    auto change = platform::lock_for_change(path);
    ASSERT_FALSE(change) << path;
    EXPECT_EQ(change.error(), "Too many levels of symbolic links (os error 40)") << path;
  }
}

// The lock is on the folder where the file is replaced, not on the link's.
TEST(LockForChange, LocksTheFolderOfTheFileItChanges) {
  TempFolder folder;
  const std::string copy = folder.write("copies/data", "the user's copy");
  folder.make_folder("links");
  std::filesystem::create_symlink(copy, folder / "links/data");
  // The leftover sits beside the real file. Once the lock is taken it is gone and only data
  // remains.
  folder.write("copies/data.unfinished-AbC123", "a killed change's leftover");
  auto change = platform::lock_for_change(folder / "links/data");
  ASSERT_TRUE(change) << change.error();
  constexpr std::chrono::milliseconds NoWait{0};
  // A zero wait makes take fail at once if the lock is held. copies is locked and links is free.
  EXPECT_FALSE(platform::FolderLock::take(folder / "copies", NoWait));
  EXPECT_TRUE(platform::FolderLock::take(folder / "links", NoWait));
  EXPECT_EQ(folder_names(folder / "copies"), std::vector<std::string>{"data"});
}

// A link of another account is not followed wherever it stands: the data file's own name, a
// folder on the way, or the way a link of the user's leads.
TEST(DataFiles, FollowNoLinkOfAnotherAccount) {
  if (::geteuid() != 0) GTEST_SKIP() << "a link of another account takes root to make";
  TempFolder folder;
  const std::string copy = folder.write("copies/data", "the user's copy");
  folder.make_folder("links");
  // lchown changes the owner of the link itself, not of its target.
  auto others_link = [](const std::string& target, const std::string& link) {
    std::filesystem::create_symlink(target, link);
    if (::lchown(link.c_str(), OtherAccount, OtherAccount) != 0) throw std::runtime_error("lchown");
  };
  others_link(copy, folder / "links/data");
  others_link(folder / "copies", folder / "links/folder");
  // The user's own link, whose way leads through the other account's folder link.
  std::filesystem::create_symlink(folder / "links/folder/data", folder / "links/own");
  for (const std::string& path :
       {folder / "links/data", folder / "links/folder/data", folder / "links/own"}) {
    auto change = platform::lock_for_change(path);
    ASSERT_FALSE(change) << path;
    EXPECT_EQ(change.error(), "The path leads through a symbolic link of another account") << path;
    // Reading through such a link gives the same nullopt as a missing file.
    EXPECT_EQ(platform::read_data_file(path, 100), std::nullopt) << path;
  }
  EXPECT_EQ(platform::read_data_file(copy, 100), "the user's copy");
  // ".." and "." inside the user's own folders are still resolved normally.
  EXPECT_EQ(platform::read_data_file(folder / "links/../copies/./data", 100), "the user's copy");
  EXPECT_EQ(platform::read_data_file(folder / "copies/missing", 100), std::nullopt);
}

}  // namespace
