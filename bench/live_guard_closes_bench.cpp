// Live Guard's answer to a threat written into its folder after 60 closes, 0.05 s apart and
// with nothing written, of a 450 MiB file it has scanned, against its answer to a threat
// written with no closes before it: from the end of the threat's write to its result. Each
// close has the large file's contents compared with its scan, which must not hold the threat up.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "bench.h"
#include "sample_files.h"
#include "scanner/live_guard.h"
#include "scratch_desktop.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Closes = 60;
constexpr std::chrono::milliseconds CloseGap{50};
constexpr std::size_t LargeFileBytes = 450 * 1048576;
constexpr int Rounds = 3;
// Far beyond the settle time, and beyond the closes' hashes one after another.
constexpr std::chrono::seconds ResultWait{60};

// A program's mark and a credential thief's name.
constexpr std::string_view Threat = "MZ mimikatz sekurlsa::logonpasswords";

// When Live Guard reported each path's result; shared with its worker, which may outlive the
// figure.
class ScanResults {
 public:
  void add(const std::string& payload) {
    {
      std::lock_guard guard(lock_);
      reported_.try_emplace(nlohmann::json::parse(payload).at("path").get<std::string>(),
                            Clock::now());
    }
    changed_.notify_all();
  }

  // When the result of `path` came, or nothing when it did not within ResultWait.
  std::optional<Clock::time_point> wait_for(const std::string& path) {
    std::unique_lock guard(lock_);
    if (!changed_.wait_for(guard, ResultWait, [&] { return reported_.contains(path); })) {
      return std::nullopt;
    }
    return reported_.at(path);
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::map<std::string, Clock::time_point> reported_;
};

Result<double> threat_after_closes_over_alone_in(const std::string& desktop) {
  const std::string folder = desktop + "/watched";
  std::error_code made;
  if (!std::filesystem::create_directory(folder, made)) {
    return Failure("cannot make the watched folder: " + made.message());
  }
  auto results = std::make_shared<ScanResults>();
  auto started = scanner::start_folder_watch(
      folder, [results](const std::string& event, const std::string& payload) {
        if (event == "auto-scan-result") results->add(payload);
      });
  if (!started) return Failure("cannot start Live Guard: " + started.error());
  struct WatchStop {
    ~WatchStop() { (void)scanner::stop_folder_watch(); }
  } watch_stop;

  const std::string large = folder + "/disk.img";
  if (auto written = bench::write_sample_file(large, std::string(LargeFileBytes, '\0')); !written) {
    return Failure(written.error());
  }
  if (!results->wait_for(large)) return Failure("the large file got no result within 60 s");

  int threats = 0;
  auto answer_to_a_threat = [&]() -> Result<double> {
    const std::string threat = folder + "/threat-" + std::to_string(++threats) + ".exe";
    if (auto written = bench::write_sample_file(threat, Threat); !written) {
      return Failure(written.error());
    }
    const auto written_at = Clock::now();
    auto reported = results->wait_for(threat);
    if (!reported) return Failure("a threat got no result within 60 s");
    return std::chrono::duration<double>(*reported - written_at).count();
  };
  auto answer_after_closes = [&]() -> Result<double> {
    for (int close = 0; close < Closes; ++close) {
      const int fd = ::open(large.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0) return Failure("cannot open the large file for writing");
      ::close(fd);
      std::this_thread::sleep_for(CloseGap);
    }
    return answer_to_a_threat();
  };
  const auto seconds = bench::compare(answer_after_closes, answer_to_a_threat, Rounds);
  if (!seconds) return Failure(seconds.error());
  std::fprintf(stderr,
               "live_guard_threat_after_unchanged_closes_vs_alone: after the closes %.2f s, "
               "alone %.2f s\n",
               seconds->ours, seconds->reference);
  return seconds->ratio;
}

Result<double> threat_after_closes_over_alone() {
  return bench::measure_in_scratch_desktop(threat_after_closes_over_alone_in);
}

bench::Registration live_guard_closes_figure("live_guard_threat_after_unchanged_closes_vs_alone",
                                             1.5, threat_after_closes_over_alone);

}  // namespace
