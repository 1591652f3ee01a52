// The test's account as the user database gives it, and children that run as an account the
// database does not know, which has no home to fall back on.
#pragma once

#include <pwd.h>
#include <unistd.h>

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
