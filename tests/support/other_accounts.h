// What another account of the machine places where the user's files are kept, for the tests that
// run the user and that account side by side: entries given to it, links of its own, shared
// sticky folders as /tmp is, and a child of it that swaps entries again and again. Needs root.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/forked_children.h"
#include "support/scratch_home.h"
#include "support/temp_folder.h"
#include "support/user_account.h"

// Gives the entry, not what a link leads to, to the account.
inline void give_to(const std::filesystem::path& path, uid_t account) {
  if (::lchown(path.c_str(), account, account) != 0) {
    throw std::runtime_error("cannot give " + path.string() + " to another account");
  }
}

inline void make_link(const std::filesystem::path& target, const std::filesystem::path& link,
                      uid_t owner) {
  std::filesystem::create_symlink(target, link);
  give_to(link, owner);
}

// A folder any account may add to but only remove its own entries from, as /tmp.
inline std::filesystem::path make_sticky_shared_folder(const TempFolder& folder,
                                                       const std::string& name) {
  std::filesystem::path shared = folder.make_folder(name);
  std::filesystem::permissions(shared,
                               std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
  return shared;
}

// Every entry below the folder with what it holds: the file's text, the link's target.
inline std::map<std::string, std::string> tree_of(const std::filesystem::path& folder) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::filesystem::path& path = entry.path();
    if (entry.is_symlink()) {
      tree[path] = "-> " + std::filesystem::read_symlink(path).string();
    } else if (entry.is_regular_file()) {
      std::ifstream file(path, std::ios::binary);
      tree[path] = std::string(std::istreambuf_iterator<char>(file), {});
    } else {
      tree[path] = entry.is_directory() ? "folder" : "special";
    }
  }
  return tree;
}

// A child of another account that exchanges the two entries of each pair in `folder`, again and
// again, until it is killed.
inline pid_t exchange_without_end(const std::filesystem::path& folder,
                                  const std::vector<std::pair<std::string, std::string>>& pairs) {
  return fork_running([&] {
    if (::setgroups(0, nullptr) != 0 ||
        ::setresgid(OtherAccount, OtherAccount, OtherAccount) != 0 ||
        ::setresuid(OtherAccount, OtherAccount, OtherAccount) != 0) {
      return 1;
    }
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (;;) {
      for (const auto& [one, other] : pairs) {
        ::renameat2(fd, one.c_str(), fd, other.c_str(), RENAME_EXCHANGE);
      }
    }
  });
}

// A machine with a shared sticky folder, as /tmp is, and the user's home, that both accounts may
// pass through. Skipped unless the test runs as root.
class TwoAccountsTest : public testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as two accounts takes root";
    for (const std::string& root : {machine_.path(), home_.root()}) {
      std::filesystem::permissions(root, std::filesystem::perms::owner_all |
                                             std::filesystem::perms::group_exec |
                                             std::filesystem::perms::others_exec);
    }
    shared_ = make_sticky_shared_folder(machine_, "tmp");
  }

  // The user's home and everything in it, given to the user.
  void give_home_to_user() const {
    give_to(home_.root(), TestUserAccount);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.root())) {
      give_to(entry.path(), TestUserAccount);
    }
  }

  TempFolder machine_;
  ScratchHome home_;
  std::filesystem::path shared_;
};
