// A figure measured in a child process of its own, which reports its ratio or why it has none.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "bench.h"

namespace bench {
namespace {

// Far below a pipe's capacity, so that the child's one write never waits for its parent.
constexpr std::size_t MaxReportBytes = 4096;

// What the child tells its parent: "ratio R" or "failed WHY".
std::string report_of(const Figure& figure) {
  try {
    const Result<double> ratio = figure.ratio();
    if (!ratio) return "failed " + ratio.error();
    char text[64];
    std::snprintf(text, sizeof text, "ratio %a", *ratio);  // %a keeps every bit
    return text;
  } catch (const std::exception& error) {
    return std::string("failed it threw: ") + error.what();
  } catch (...) {
    return "failed it threw something other than an exception";
  }
}

// What the finished child left in the pipe. Not read to its end: a window the figure started
// may still hold a copy of the pipe's writing end.
std::string read_report(int channel) {
  ::fcntl(channel, F_SETFL, O_NONBLOCK);
  std::string report;
  char buffer[MaxReportBytes];
  for (;;) {
    const ssize_t count = ::read(channel, buffer, sizeof buffer);
    if (count > 0) {
      report.append(buffer, static_cast<std::size_t>(count));
    } else if (count == 0 || errno != EINTR) {
      return report;
    }
  }
}

// Why the child's process ended without a report.
std::string ending_of(int status) {
  if (WIFSIGNALED(status)) {
    return "its process ended on signal " + std::to_string(WTERMSIG(status)) + " (" +
           strsignal(WTERMSIG(status)) + ")";
  }
  return "its process exited with status " + std::to_string(WEXITSTATUS(status)) +
         " without a ratio";
}

}  // namespace

Result<double> measure_apart(const Figure& figure) {
  int channel[2];
  if (::pipe2(channel, O_CLOEXEC) != 0) return Failure("cannot make a pipe for its process");
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(channel[0]);
    ::close(channel[1]);
    return Failure("cannot start its process");
  }
  if (child == 0) {
    ::close(channel[0]);
    const std::string report = report_of(figure).substr(0, MaxReportBytes);
    std::fflush(stdout);
    std::fflush(stderr);
    const bool sent =
        ::write(channel[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(channel[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  const std::string report = read_report(channel[0]);
  ::close(channel[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.empty()) {
    return Failure(ending_of(status));
  }
  if (report.starts_with("failed ")) return Failure(report.substr(7));
  if (!report.starts_with("ratio ")) return Failure("its process reported \"" + report + "\"");
  const double ratio = std::strtod(report.c_str() + 6, nullptr);
  if (!std::isfinite(ratio)) {
    return Failure("its ratio came out as " + std::string(std::isnan(ratio) ? "nan" : "inf"));
  }
  return ratio;
}

}  // namespace bench
