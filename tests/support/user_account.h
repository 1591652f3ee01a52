// The test's account as the user database gives it, and children that run as an account the
// database does not know, which has no home to fall back on, or wholly as another account.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "support/forked_children.h"

// The home folder of the test's account in the user database, or nothing.
inline std::optional<std::string> database_home() {
  const passwd* entry = ::getpwuid(::getuid());
  if (entry == nullptr || entry->pw_dir == nullptr) return std::nullopt;
  return std::string(entry->pw_dir);
}

// A user id that names no account on a test machine.
inline constexpr uid_t UnknownAccount = 1'987'654'321;

// What `attempt` answers in a child whose real user id names no account. Only the real id
// changes: the child keeps its effective id, and with it the test's own files. Needs root.
inline std::string answer_as_account_without_home(const std::function<std::string()>& attempt) {
  return answer_in_child(
      [] {
        return ::getpwuid(UnknownAccount) == nullptr &&
               ::setresuid(UnknownAccount, static_cast<uid_t>(-1), static_cast<uid_t>(-1)) == 0;
      },
      attempt);
}

// Further ids that name no account on a test machine: the user of a test, and another account
// of the same machine that the user does not trust.
inline constexpr uid_t TestUserAccount = 1'987'654'322;
inline constexpr uid_t OtherAccount = 1'987'654'323;

// What `attempt` answers in a child that runs wholly as `account`, with a group of the same
// number and no other, once `prepare` (still as root) has readied it, within `limit` as
// answer_in_child waits. Needs root.
inline std::string answer_as_account(uid_t account, const std::function<bool()>& prepare,
                                     const std::function<std::string()>& attempt,
                                     std::chrono::milliseconds limit = NoTimeLimit) {
  return answer_in_child(
      [&] {
        return prepare() && ::setgroups(0, nullptr) == 0 &&
               ::setresgid(account, account, account) == 0 &&
               ::setresuid(account, account, account) == 0;
      },
      attempt, limit);
}
