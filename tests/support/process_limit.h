// Children held at their account's process limit (`ulimit -u`, RLIMIT_NPROC), where the system
// refuses every further thread and process with EAGAIN. The kernel holds no account with root's
// privileges to that limit, so such a child runs wholly as an account of its own.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/user_account.h"

// An id that names no account on a test machine and that no other test process uses: the
// account's tasks are then those of the test's child alone, whatever runs beside the test.
inline uid_t account_of_this_test_process() {
  return 1'987'700'000 + static_cast<uid_t>(::getpid());
}

// Lowers the soft process limit so that an account that runs nothing but this process's main
// thread may start `further` threads or processes, and one that runs more not even those. The
// hard limit stays, so that lift_process_limit() can raise it again.
inline bool hold_at_process_limit(unsigned further = 0) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NPROC, &limit) != 0) return false;
  limit.rlim_cur = 1 + further;
  return ::setrlimit(RLIMIT_NPROC, &limit) == 0;
}

inline bool lift_process_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NPROC, &limit) != 0) return false;
  limit.rlim_cur = limit.rlim_max;
  return ::setrlimit(RLIMIT_NPROC, &limit) == 0;
}

// Gives the folder and everything in it, links themselves rather than what they lead to, to the
// account.
inline bool give_tree_to(const std::string& folder, uid_t account) {
  if (::lchown(folder.c_str(), account, account) != 0) return false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (::lchown(entry.path().c_str(), account, account) != 0) return false;
  }
  return true;
}

// What `attempt` answers in a child that runs wholly as account_of_this_test_process(), once
// the folders given are that account's; `attempt` holds itself at the limit when it is ready.
// Needs root.
inline std::string answer_as_limited_account(const std::vector<std::string>& own_folders,
                                             const std::function<std::string()>& attempt) {
  const uid_t account = account_of_this_test_process();  // of the test, not of its child
  return answer_as_account(
      account,
      [&] {
        for (const auto& folder : own_folders) {
          if (!give_tree_to(folder, account)) return false;
        }
        return true;
      },
      attempt);
}
