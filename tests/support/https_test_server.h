// Runs tests/support/https_test_server.py on loopback for the length of a test program, with
// a certificate authority of its own that only the tests' HTTP clients trust.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/http_client.h"

// Handed to posix_spawnp so that python3 starts with this process's environment.
extern char** environ;

// Owns one run of the server script: a fresh folder under /tmp holds its certificate authority
// file, served files and request log, and the object stops the process and deletes the folder when
// it goes.
class HttpsTestServer {
 public:
  HttpsTestServer() {
    char folder_name[] = "/tmp/quorvane-https-XXXXXX";
    if (::mkdtemp(folder_name) == nullptr) throw std::runtime_error("mkdtemp failed");
    work_ = folder_name;
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end, which is how read_port learns the
    // port; the child also closes the read end it inherited.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::string script = std::string(QUORVANE_SOURCE_DIR) + "/tests/support/https_test_server.py";
    std::string folder = work_;
    std::vector<char*> argv{const_cast<char*>("python3"), script.data(), folder.data(), nullptr};
    int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (spawned != 0) {
      ::close(pipe_fds[0]);
      throw std::runtime_error("could not start python3");
    }
    try {
      // A constructor that throws runs no destructor, so a server that never reports a port is
      // stopped and its folder removed here before rethrowing.
      port_ = read_port(pipe_fds[0]);
    } catch (...) {
      ::close(pipe_fds[0]);
      stop();
      throw;
    }
    ::close(pipe_fds[0]);
  }

  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  ~HttpsTestServer() { stop(); }

  std::string url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  int port() const { return port_; }

  platform::HttpClientOptions client_options() const {
    return {"Quorvane/0.9.0", work_ + "/ca.pem"};
  }

  // Where /files/NAME is served from.
  std::string file_path(const std::string& name) const { return work_ + "/files/" + name; }

  // Puts a file where /files/NAME, /gzip/NAME and /truncated/NAME serve it.
  void serve_file(const std::string& name, const std::string& contents) const {
    std::ofstream(file_path(name), std::ios::binary) << contents;
  }

  // The paths requested so far, in order.
  std::vector<std::string> requests() const {
    std::vector<std::string> paths;
    std::ifstream log(work_ + "/requests.log");
    for (std::string line; std::getline(log, line);) paths.push_back(line);
    return paths;
  }

  // Truncating the log makes later calls to requests() show only the requests that follow.
  void forget_requests() const { std::ofstream(work_ + "/requests.log", std::ios::trunc); }

 private:
  // SIGTERM, then waitpid so the process is reaped before its folder is removed; errors from the
  // removal are ignored.
  void stop() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    std::error_code ignored;
    std::filesystem::remove_all(work_, ignored);
  }

  // The script prints its port once its certificates are made and it listens.
  static int read_port(int fd) {
    std::string line;
    pollfd waiting{fd, POLLIN, 0};
    while (line.find('\n') == std::string::npos) {
      // Each wait for more output is bounded at 30 seconds, so a script that hangs fails the test
      // instead of stalling it.
      if (::poll(&waiting, 1, 30000) <= 0) throw std::runtime_error("test server did not start");
      char piece[64];
      ssize_t count = ::read(fd, piece, sizeof piece);
      if (count <= 0) throw std::runtime_error("test server ended before listening");
      line.append(piece, static_cast<std::size_t>(count));
    }
    // std::stoi takes the leading number and stops at the newline; output that does not start with
    // a number throws.
    return std::stoi(line);
  }

  std::string work_;
  pid_t pid_ = 0;
  int port_ = 0;
};
