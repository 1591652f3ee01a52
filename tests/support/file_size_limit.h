// A lower limit on the size of the files this process writes, and so on those of the children
// it starts while the limit holds: a full disk made to order for one test.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <stdexcept>

// Lowers the soft limit (RLIMIT_FSIZE) for the life of the object and ignores SIGXFSZ
// meanwhile, so that a write past the limit fails with EFBIG instead of ending the process
// that makes it. Both are inherited across fork and exec; both are put back afterwards.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    if (::getrlimit(RLIMIT_FSIZE, &saved_limit_) != 0) {
      throw std::runtime_error("cannot read the file-size limit");
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    if (::sigaction(SIGXFSZ, &ignore, &saved_action_) != 0) {
      throw std::runtime_error("cannot ignore SIGXFSZ");
    }
    const rlimit lowered{bytes, saved_limit_.rlim_max};
    if (::setrlimit(RLIMIT_FSIZE, &lowered) != 0) {
      ::sigaction(SIGXFSZ, &saved_action_, nullptr);
      throw std::runtime_error("cannot lower the file-size limit");
    }
  }
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_limit_);
    ::sigaction(SIGXFSZ, &saved_action_, nullptr);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit saved_limit_{};
  struct sigaction saved_action_ {};
};
