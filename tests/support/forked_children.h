// Child processes forked from a test to run part of it: writers that run at the same time as
// other processes do, and processes killed in the middle of what they do.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A pipe by which a child tells its parent that something has happened, one byte each time.
class ChildReport {
 public:
  ChildReport() {
    if (::pipe(ends_) != 0) throw std::runtime_error("pipe failed");
  }
  ~ChildReport() {
    for (int end : ends_) ::close(end);
  }
  ChildReport(const ChildReport&) = delete;
  ChildReport& operator=(const ChildReport&) = delete;

  void send() const {
    if (::write(ends_[1], "x", 1) != 1) ::_exit(1);
  }
  // Once the parent has forked every child that sends.
  void close_sending_end() { ::close(std::exchange(ends_[1], -1)); }
  // False once every child that could send is gone.
  bool receive() const {
    char byte;
    return ::read(ends_[0], &byte, 1) == 1;
  }

 private:
  int ends_[2];
};

// The exit code of a child whose body threw.
constexpr int ChildThrew = 70;

// Forks a child that runs `body` and exits with what it returns, never returning into the test,
// not even when `body` throws.
inline pid_t fork_running(const std::function<int()>& body) {
  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    int code = ChildThrew;
    try {
      code = body();
    } catch (...) {
    }
    ::_exit(code);
  }
  return child;
}

// The child's exit code, or 128 + the number of the signal that ended it.
inline int wait_for_exit(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child) throw std::runtime_error("waitpid failed");
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

inline int kill_and_wait(pid_t child) {
  ::kill(child, SIGKILL);
  return wait_for_exit(child);
}

// Runs each body in a child of its own, all of them let go at the same moment; their exit
// codes, in the bodies' order.
inline std::vector<int> run_together(const std::vector<std::function<int()>>& bodies) {
  int gate[2];
  if (::pipe(gate) != 0) throw std::runtime_error("pipe failed");
  std::vector<pid_t> children;
  for (const auto& body : bodies) {
    children.push_back(fork_running([&] {
      ::close(gate[1]);
      char byte;
      (void)::read(gate[0], &byte, 1);  // returns when the parent closes its end
      return body();
    }));
  }
  ::close(gate[0]);
  ::close(gate[1]);
  std::vector<int> exit_codes;
  for (pid_t child : children) exit_codes.push_back(wait_for_exit(child));
  return exit_codes;
}

// Forks a child that runs `step(0)`, `step(1)`, ... without end; kills it once it has finished
// `steps` of them, `extra_microseconds` into the next one. The signal that ended it, as
// wait_for_exit gives it.
inline int kill_while_repeating(const std::function<void(int)>& step, int steps,
                                int extra_microseconds) {
  ChildReport report;
  pid_t child = fork_running([&] {
    for (int i = 0;; ++i) {
      step(i);
      report.send();
    }
    return 0;
  });
  report.close_sending_end();
  for (int done = 0; done < steps; ++done) {
    if (!report.receive()) break;
  }
  ::usleep(static_cast<useconds_t>(extra_microseconds));
  return kill_and_wait(child);
}

// A child that runs `get_ready` (taking a lock, say) and then waits until it is killed, which
// kill() does, or else the destructor.
class WaitingChild {
 public:
  explicit WaitingChild(const std::function<void()>& get_ready) {
    ChildReport report;
    child_ = fork_running([&] {
      get_ready();
      report.send();
      for (;;) ::pause();
      return 0;
    });
    report.close_sending_end();
    if (!report.receive()) {
      kill();
      throw std::runtime_error("the child ended before it was ready");
    }
  }
  ~WaitingChild() {
    if (child_ > 0) kill();
  }
  WaitingChild(const WaitingChild&) = delete;
  WaitingChild& operator=(const WaitingChild&) = delete;

  // Kills the child, so that whatever it held is left as a killed process leaves it; its exit
  // as wait_for_exit gives it.
  int kill() { return kill_and_wait(std::exchange(child_, -1)); }

 private:
  pid_t child_ = -1;
};

// Forks a child that runs `get_ready` and kills it once it is ready.
inline int kill_when_ready(const std::function<void()>& get_ready) {
  return WaitingChild(get_ready).kill();
}

// For a WaitingChild: takes the folder's lock as another program would (`flock -x FOLDER sleep
// 600`), holding it until the child is killed.
inline std::function<void()> take_folder_lock(const std::string& folder) {
  return [folder] {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
  };
}

// No bound on how long a child may take to answer.
inline constexpr std::chrono::milliseconds NoTimeLimit{-1};

// What `attempt` answers when it runs in a forked child once `prepare` has readied the child.
// A child that has not answered within `limit` is killed and the wait fails, so that a call
// that hangs fails its test rather than stalling the run.
inline std::string answer_in_child(const std::function<bool()>& prepare,
                                   const std::function<std::string()>& attempt,
                                   std::chrono::milliseconds limit = NoTimeLimit) {
  int answer[2];
  if (::pipe(answer) != 0) throw std::runtime_error("pipe failed");
  pid_t child = fork_running([&] {
    ::close(answer[0]);
    if (!prepare()) return 1;
    const std::string text = attempt();
    return ::write(answer[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0
                                                                                             : 1;
  });
  ::close(answer[1]);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string text;
  char buffer[4096];
  for (;;) {
    if (limit != NoTimeLimit) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd ready{answer[0], POLLIN, 0};
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) == 0) {
        ::close(answer[0]);
        kill_and_wait(child);
        throw std::runtime_error("the child gave no answer within " +
                                 std::to_string(limit.count()) + " ms");
      }
    }
    const ssize_t got = ::read(answer[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(answer[0]);
  if (wait_for_exit(child) != 0) throw std::runtime_error("the child could not answer");
  return text;
}

// What `attempt` answers when it runs in a child that can open no further file, to see how a
// failure to open one is reported.
inline std::string answer_without_free_descriptors(const std::function<std::string()>& attempt) {
  return answer_in_child(
      [] {
        int lowest_free = ::dup(0);
        ::close(lowest_free);
        const rlimit limit{static_cast<rlim_t>(lowest_free), static_cast<rlim_t>(lowest_free)};
        return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
      },
      attempt);
}
