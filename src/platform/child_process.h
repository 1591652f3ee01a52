// A child process whose standard output and error are captured through pipes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/result.h"

namespace platform {

struct ChildOutput {
  std::string standard_output;
  std::string standard_error;
  int exit_code = 0;  // 128 + the signal number when a signal ended the process
};

class ChildProcess {
 public:
  // Runs `program` (a path, not looked up in PATH) with `arguments` after its own name;
  // standard input, the working folder and the environment are inherited.
  static Result<ChildProcess> start(const std::string& program,
                                    const std::vector<std::string>& arguments);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A process never collected is killed and reaped, so none is left behind as a zombie.
  ~ChildProcess();

  pid_t id() const { return id_; }

  // Reads both pipes to their ends together (poll, so neither can block the other), then waits
  // for the process to exit, without a time limit.
  Result<ChildOutput> collect();

 private:
  ChildProcess(pid_t id, int output, int error) : id_(id), output_(output), error_(error) {}
  void close_pipes();

  pid_t id_ = -1;
  int output_ = -1;
  int error_ = -1;
  bool reaped_ = false;
};

// Ends a process at once (SIGKILL); a failure is ignored, as the process may be gone already.
void kill_process(pid_t id);

}  // namespace platform
