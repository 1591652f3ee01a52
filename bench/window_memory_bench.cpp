// The memory of the window after start-up, all its processes counted (the program and
// WebKit's web and network processes), against a bare WebKitGTK window's, started the same
// way in the same run. Needs an X display (run under xvfb-run).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "bench.h"
#include "support/window_home.h"
#include "window_start.h"

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Resident set size in KiB. Not the proportional size: other WebKit programs on the machine
// would take their share of the shared pages off it.
double rss_kib(pid_t pid) {
  std::string status = read_text("/proc/" + std::to_string(pid) + "/status");
  std::size_t at = status.find("\nVmRSS:");
  return at == std::string::npos ? 0 : std::stod(status.substr(at + 8));
}

Result<double> settled_memory_mib(Display* display, const std::string& program,
                                  const std::string& title) {
  bench::StartedWindow window = bench::start_window(display, program, title);
  if (!window.seconds_to_first_paint) {
    bench::stop_window(window);
    return Failure(window.seconds_to_first_paint.error());
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));  // start-up's own work settles
  double kib = 0;
  for (pid_t pid : bench::process_tree(window.pid)) kib += rss_kib(pid);
  bench::stop_window(window);
  return kib / 1024;
}

bench::Registration memory_figure("window_rss_vs_bare_webkit", 1.5, []() -> Result<double> {
  auto display = bench::open_display();
  if (!display) return Failure(display.error());
  WindowHome home;  // both windows keep their caches and settings there
  const auto memory = bench::compare(
      [&] {
        return settled_memory_mib(display->get(), QUORVANE_WINDOW_EXECUTABLE,
                                  bench::OurWindowTitle);
      },
      [&] {
        return settled_memory_mib(display->get(), QUORVANE_BARE_WEBKIT_EXECUTABLE,
                                  bench::BareWindowTitle);
      },
      3);
  if (!memory) return Failure(memory.error());
  std::fprintf(stderr, "window_rss_vs_bare_webkit: ours %.1f MiB, bare WebKitGTK %.1f MiB\n",
               memory->ours, memory->reference);
  return memory->ratio;
});

}  // namespace
