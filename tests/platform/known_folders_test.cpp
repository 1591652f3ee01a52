/*
 * Tests platform::profile_folder and platform::downloads_folder. profile_folder uses HOME only
 * when it is absolute, falls back to the account's database home otherwise, and yields none when
 * the account has no home. downloads_folder reads XDG_DOWNLOAD_DIR from the home's
 * .config/user-dirs.dirs, decodes it as a double-quoted shell word with a leading $HOME expanded,
 * and yields none for an unfinished value or for a file or link that another account owns.
 */
#include "platform/known_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/other_accounts.h"
#include "support/temp_folder.h"
#include "support/user_account.h"

namespace {

namespace fs = std::filesystem;

TEST(ProfileFolder, TakesTheAccountsHomeWhenHomeIsUnsetEmptyOrRelative) {
  // The fallback can only be checked against an absolute database home.
  const std::optional<std::string> account = database_home();
  ASSERT_TRUE(account && account->starts_with('/'));
  struct Case {
    std::optional<std::string> home;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, *account},
      {"", *account},
      {"relative/home", *account},
      {"/home/someone", "/home/someone"},
  };
  for (const auto& [home, expected] : cases) {
    // Each case gets a fresh ScopedEnvironment, so it starts from its own HOME setting.
    ScopedEnvironment environment;
    if (home)
      environment.set("HOME", *home);
    else
      environment.unset("HOME");
    EXPECT_EQ(platform::profile_folder(), expected) << home.value_or("(unset)");
  }
}

TEST(ProfileFolder, IsAbsentForAnAccountWithoutAHome) {
  if (::geteuid() != 0) GTEST_SKIP() << "an account without a home needs root";
  ScopedEnvironment environment;
  environment.unset("HOME");
  EXPECT_EQ(answer_as_account_without_home([] {
              auto folder = platform::profile_folder();
              return folder ? "found " + *folder : "none";
            }),
            "none");
}

// xdg-user-dirs-update writes the value as a double-quoted shell word, escaping $, `, " and \.
TEST(DownloadsFolder, ReadsTheValueAsTheShellReadsADoubleQuotedWord) {
  TempFolder root;
  const std::string home = root.make_folder("home");
  ScopedEnvironment environment;
  environment.use_home(home);
  struct Case {
    std::string line;
    std::optional<std::string> folder;  // below the home when relative
  };
  const Case cases[] = {
      {R"(XDG_DOWNLOAD_DIR="$HOME/Dl\$x")", "Dl$x"},
      {R"(XDG_DOWNLOAD_DIR="$HOME/a\\b")", "a\\b"},
      {R"(XDG_DOWNLOAD_DIR="$HOME/say \"hi\"")", "say \"hi\""},
      {R"(XDG_DOWNLOAD_DIR="$HOME/tick\`")", "tick`"},
      {R"(XDG_DOWNLOAD_DIR="$HOME/back\slash\n")", "back\\slash\\n"},
      {R"(XDG_DOWNLOAD_DIR="$HOME/ends\\")", "ends\\"},
      {R"(XDG_DOWNLOAD_DIR="$HOME/Dl" and then some)", "Dl"},
      {R"(XDG_DOWNLOAD_DIR="/srv/\$HOME")", "/srv/$HOME"},
      {R"(XDG_DOWNLOAD_DIR="\$HOME/Dl")", std::nullopt},  // a literal "$HOME" is not absolute
      {R"(XDG_DOWNLOAD_DIR="$HOME/open)", std::nullopt},
      {R"(XDG_DOWNLOAD_DIR="$HOME/open\")", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOME/first\"\nXDG_DOWNLOAD_DIR=\"$HOME/second", "first"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/first\"\nXDG_DOWNLOAD_DIR=\"$HOME/se\\cond\"", "se\\cond"},
  };
  for (const auto& [line, folder] : cases) {
    // The file is rewritten for each case, so nothing carries over from the case before.
    root.write("home/.config/user-dirs.dirs", line + "\n");
    std::optional<std::string> expected = folder;
    // Relative expected values name folders below the home.
    if (folder && !folder->starts_with('/')) expected = home + "/" + *folder;
    EXPECT_EQ(platform::downloads_folder(), expected) << line;
  }
}

using UserDirsOfOtherAccounts = TwoAccountsTest;

// The folders that scans and Live Guard start from are the user's choice alone: a user-dirs.dirs
// that another account wrote, or reached through its link, names none. The user's own config
// folder here is a link of the user's into a shared folder, where the other account got first.
TEST_F(UserDirsOfOtherAccounts, NameNoFolderThatAnotherAccountChose) {
  struct Case {
    const char* name;
    // Places user-dirs.dirs in `shared`, where the user's config folder leads.
    void (*place)(const fs::path& shared, const fs::path& home);
    std::optional<std::string> downloads;  // below the home
  };
  const std::string chosen = "XDG_DOWNLOAD_DIR=\"$HOME/Chosen\"\n";
  const Case cases[] = {
      {"another account's file",
       [](const fs::path& shared, const fs::path&) {
         std::ofstream(shared / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Chosen\"\n";
         give_to(shared / "user-dirs.dirs", OtherAccount);
       },
       std::nullopt},
      {"another account's link to a file of the user's",
       [](const fs::path& shared, const fs::path& home) {
         make_link(home / "notes/dirs", shared / "user-dirs.dirs", OtherAccount);
       },
       std::nullopt},
      {"the user's own file",
       [](const fs::path& shared, const fs::path&) {
         std::ofstream(shared / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Chosen\"\n";
         give_to(shared / "user-dirs.dirs", TestUserAccount);
       },
       "Chosen"},
  };
  // notes/dirs is the user's file that the other account's link in the second case points to.
  home_.write("notes/dirs", chosen);
  give_home_to_user();
  // The user's config folder in the home is a link into shared_, so downloads_folder reads
  // shared_/user-dirs.dirs.
  make_link(shared_, home_.path("config"), TestUserAccount);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.place(shared_, home_.root());
    const std::string home = home_.root();
    const std::string found = answer_as_account(
        TestUserAccount, [] { return true; },
        [] { return platform::downloads_folder().value_or("none"); });
    EXPECT_EQ(found, c.downloads ? home + "/" + *c.downloads : "none");
    // The file is removed so that the next case places its own.
    fs::remove(shared_ / "user-dirs.dirs");
  }
}

}  // namespace
