/*
 * Tests how the per-app config folder is resolved from HOME and XDG_CONFIG_HOME. Each case sets or
 * clears both variables through scoped guards that restore the process environment once the case
 * ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "platform/known_folders.h"
#include "support/user_account.h"

namespace {

// Sets or clears an environment variable for one test and puts it back afterwards.
class ScopedVariable {
 public:
  // Saves any current value first so that the destructor can put it back. A null value means the
  // variable is removed.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// An absolute XDG_CONFIG_HOME wins. An unset or relative one falls back to HOME/.config. With HOME
// unset too, the home that database_home() returns is used.
TEST(AppConfigFolder, JoinsTheConfigFolderWithTheIdentifier) {
  struct Case {
    const char* home;
    const char* xdg_config_home;
    std::optional<std::string> folder;
  };
  const Case cases[] = {
      {"/home/someone", "/srv/config", "/srv/config/com.lumarkle.quorvane"},
      {"/home/someone", nullptr, "/home/someone/.config/com.lumarkle.quorvane"},
      {"/home/someone", "relative/config", "/home/someone/.config/com.lumarkle.quorvane"},
      {nullptr, nullptr, database_home().value() + "/.config/com.lumarkle.quorvane"},
  };
  for (const Case& c : cases) {
    ScopedVariable home("HOME", c.home);
    ScopedVariable config("XDG_CONFIG_HOME", c.xdg_config_home);
    auto folder = platform::app_config_folder("com.lumarkle.quorvane");
    EXPECT_EQ(folder ? std::optional(*folder) : std::nullopt, c.folder)
        << (c.xdg_config_home ? c.xdg_config_home : "(unset)");
  }
}

TEST(AppConfigFolder, FailsForAnAccountWithoutAHome) {
  // Running as an account that has no home needs root. The lambda turns either outcome into one
  // string so that success shows up in the comparison.
  if (::geteuid() != 0) GTEST_SKIP() << "an account without a home needs root";
  ScopedVariable home("HOME", nullptr);
  ScopedVariable config("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(answer_as_account_without_home([] {
              auto folder = platform::app_config_folder("com.lumarkle.quorvane");
              return folder ? "found " + *folder : folder.error();
            }),
            "no home folder to resolve the config folder");
}

}  // namespace
