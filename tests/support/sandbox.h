// Taking from a forked child what a sandbox or an older kernel takes from a program: /proc, a
// capability, the linking of a file from its descriptor. Each lasts for the rest of the child's
// life, so only a child calls them.
#pragma once

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "support/forked_children.h"

// The exit code of a child whose sandbox the system refused: the test is skipped then.
constexpr int SandboxRefused = 77;

// Gives the process a mount namespace of its own in which /proc is an empty folder; false where
// the system refuses (no privilege for a namespace).
inline bool hide_proc() {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (::mount("none", "/proc", "tmpfs", 0, nullptr) != 0) return false;
  return ::access("/proc/self/fd", F_OK) != 0;
}

inline bool drop_effective_capability(int capability) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  data[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
  return ::syscall(SYS_capset, &header, data) == 0;
}

// Makes every linkat that has `flag` among its flags fail with `error`, by a seccomp filter.
inline bool refuse_linkat_with_flag(int flag, int error) {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 0, 3),
      // The low half of the flags, on a little-endian machine.
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, static_cast<__u32>(flag), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<__u32>(error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Takes /proc and CAP_DAC_READ_SEARCH from the process, as a sandbox may; where
// `refuse_descriptor_links`, linkat from a descriptor (AT_EMPTY_PATH) is also refused, as older
// kernels refuse it without that capability (newer ones allow it to the file's opener). False
// where the system refuses any of it.
inline bool enter_sandbox_without_proc(bool refuse_descriptor_links) {
  return hide_proc() && drop_effective_capability(CAP_DAC_READ_SEARCH) &&
         (!refuse_descriptor_links || refuse_linkat_with_flag(AT_EMPTY_PATH, ENOENT));
}

// Runs `body` in a child in that sandbox; the child's exit code: what `body` returns, or
// SandboxRefused.
inline int run_without_proc(bool refuse_descriptor_links, const std::function<int()>& body) {
  return wait_for_exit(fork_running([&] {
    return enter_sandbox_without_proc(refuse_descriptor_links) ? body() : SandboxRefused;
  }));
}

// What `attempt` answers in a child whose /proc is an empty folder; nothing where the system
// refuses the sandbox.
inline std::optional<std::string> answer_without_proc(const std::function<std::string()>& attempt) {
  const std::string refused(1, '\0');  // no answer of a test's is a lone NUL
  std::string answer =
      answer_in_child([] { return true; }, [&] { return hide_proc() ? attempt() : refused; });
  if (answer == refused) return std::nullopt;
  return answer;
}
