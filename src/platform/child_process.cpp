/*
 * Starts a program with posix_spawn, its standard output and error going to two close-on-exec
 * pipes whose write ends the parent closes at once. collect polls both read ends until each
 * reaches its end, then waits for the exit status, which exit_code_of turns into one number. A
 * child never collected is killed and reaped by the destructor. A move leaves the source marked as
 * reaped, with no descriptors.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "platform/files.h"

extern char** environ;

namespace platform {
namespace {

struct Pipe {
  // -1 marks an end that is not open, which close_both skips.
  int read_end = -1;
  int write_end = -1;
  void close_both() {
    if (read_end >= 0) ::close(read_end);
    if (write_end >= 0) ::close(write_end);
  }
};

Result<Pipe> make_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return Failure(os_error_text(errno));
  return Pipe{ends[0], ends[1]};
}

// Appends what one ready pipe holds; false once it has reached its end.
Result<bool> drain_once(int descriptor, std::string& into) {
  std::array<char, 65536> buffer;
  for (;;) {
    // One read per call, so the other ready pipe gets its turn after the next poll; only EINTR is
    // retried.
    ssize_t count = ::read(descriptor, buffer.data(), buffer.size());
    if (count > 0) {
      into.append(buffer.data(), static_cast<std::size_t>(count));
      return true;
    }
    if (count == 0) return false;
    if (errno == EINTR) continue;
    return Failure(os_error_text(errno));
  }
}

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A process ended by SIGKILL, signal 9, gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

Result<ChildProcess> ChildProcess::start(const std::string& program,
                                         const std::vector<std::string>& arguments) {
  auto output = make_pipe();
  if (!output) return Failure(output.error());
  auto error = make_pipe();
  if (!error) {
    // The first pipe is closed here so that a failed second pipe leaks neither of its ends.
    output->close_both();
    return Failure(error.error());
  }
  std::vector<char*> argv;
  // posix_spawn takes a non-const argv; argv[0] is the program path itself, and the list must end
  // with a null pointer.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // The pipes are close-on-exec; dup2 gives the child its own inheritable copies.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output->write_end, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, error->write_end, STDERR_FILENO);
  pid_t id = -1;
  int failure = ::posix_spawn(&id, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(output->write_end);
  ::close(error->write_end);
  if (failure != 0) {
    ::close(output->read_end);
    ::close(error->read_end);
    // posix_spawn returns its error number instead of setting errno.
    return Failure(os_error_text(failure));
  }
  return ChildProcess(id, output->read_end, error->read_end);
}

// The moved-from object gets id -1 and counts as reaped, so its destructor neither signals nor
// waits.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : id_(std::exchange(other.id_, -1)),
      output_(std::exchange(other.output_, -1)),
      error_(std::exchange(other.error_, -1)),
      reaped_(std::exchange(other.reaped_, true)) {}

ChildProcess::~ChildProcess() {
  close_pipes();
  // A process already waited on is never signalled again, since its id may belong to another
  // process by now.
  if (id_ > 0 && !reaped_) {
    ::kill(id_, SIGKILL);
    while (::waitpid(id_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

void ChildProcess::close_pipes() {
  if (output_ >= 0) ::close(std::exchange(output_, -1));
  if (error_ >= 0) ::close(std::exchange(error_, -1));
}

Result<ChildOutput> ChildProcess::collect() {
  ChildOutput result;
  std::array<pollfd, 2> pipes = {pollfd{output_, POLLIN, 0}, pollfd{error_, POLLIN, 0}};
  std::array<std::string*, 2> targets = {&result.standard_output, &result.standard_error};
  while (pipes[0].fd >= 0 || pipes[1].fd >= 0) {
    if (::poll(pipes.data(), pipes.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return Failure(os_error_text(errno));
    }
    for (std::size_t i = 0; i < pipes.size(); ++i) {
      // An end reported only as POLLHUP is still read, which hands over what is left or returns 0.
      if (pipes[i].fd < 0 || pipes[i].revents == 0) continue;
      auto more = drain_once(pipes[i].fd, *targets[i]);
      if (!more) return Failure(more.error());
      if (!*more) pipes[i].fd = -1;  // negative descriptors are ignored by poll
    }
  }
  // Both pipes have reached their ends by now, so the descriptors are closed before the wait,
  // which has no time limit.
  close_pipes();
  int status = 0;
  while (::waitpid(id_, &status, 0) < 0) {
    if (errno == EINTR) continue;
    reaped_ = true;  // nothing left to reap: never signal that id again
    return Failure(os_error_text(errno));
  }
  reaped_ = true;
  result.exit_code = exit_code_of(status);
  return result;
}

void kill_process(pid_t id) {
  if (id > 0) ::kill(id, SIGKILL);
}

}  // namespace platform
