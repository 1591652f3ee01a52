#include "platform/known_folders.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/temp_folder.h"
#include "support/user_account.h"

namespace {

TEST(ProfileFolder, TakesTheAccountsHomeWhenHomeIsUnsetEmptyOrRelative) {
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
    root.write("home/.config/user-dirs.dirs", line + "\n");
    std::optional<std::string> expected = folder;
    if (folder && !folder->starts_with('/')) expected = home + "/" + *folder;
    EXPECT_EQ(platform::downloads_folder(), expected) << line;
  }
}

}  // namespace
