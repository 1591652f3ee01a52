#include "scanner/live_guard.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "file_access/file_head.h"
#include "platform/sha256.h"
#include "scanner/file_analysis.h"
#include "support/event_recorder.h"
#include "support/process_limit.h"
#include "support/process_usage.h"
#include "support/scan_test_support.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Emitted {
  std::string event;
  std::string path;
  std::string payload;
  Clock::time_point at;
};

using Events = std::vector<Emitted>;

// The recorder is shared with the emitter, since a worker may outlive the test that started it.
struct EventLog {
  std::shared_ptr<Recorder<Emitted>> recorder = std::make_shared<Recorder<Emitted>>();

  EmitEvent emitter() const {
    return [recorder = recorder](const std::string& event, const std::string& payload) {
      std::string path = nlohmann::json::parse(payload).at("path");
      recorder->add({event, path, payload, Clock::now()});
    };
  }

  bool wait_for_result(const std::string& path, std::chrono::milliseconds timeout = 20s) {
    return recorder->wait_for([&](const Events& seen) { return count(seen, path) > 0; }, timeout);
  }

  static long count(const Events& seen, const std::string& path,
                    const std::string& event = "auto-scan-result") {
    return std::ranges::count_if(
        seen, [&](const Emitted& e) { return e.path == path && e.event == event; });
  }

  Events items() const { return recorder->items(); }
};

std::string expected_scan_payload(const std::string& path) {
  return to_compact_json(scanner::AutoScanEvent{path, scanner::analyse_file(path)});
}

// Each path's events: one "new-file-detected", then one "auto-scan-result".
void expect_one_pair_each(const Events& seen, const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    std::vector<std::string> kinds;
    for (const auto& e : seen) {
      if (e.path == path) kinds.push_back(e.event);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"new-file-detected", "auto-scan-result"})) << path;
  }
}

// A file the analysis could not judge: one pair of events whose verdict carries the error.
void expect_pair_with_error(const Events& seen, const std::string& path, const std::string& error) {
  expect_one_pair_each(seen, {path});
  auto payload = nlohmann::json::parse(seen.back().payload);
  EXPECT_EQ(payload["safe"], false);
  EXPECT_EQ(payload["error"], error);
}

// A Windows program: under the name of a ".bin" file, the analysis judges it a disguised one.
const std::string DisguisedProgram = pe_image({{".text", CodeSection}});

// The verdicts of a path's scans, in order.
std::vector<bool> verdicts_of(const Events& seen, const std::string& path) {
  std::vector<bool> verdicts;
  for (const auto& e : seen) {
    if (e.path == path && e.event == "auto-scan-result") {
      verdicts.push_back(nlohmann::json::parse(e.payload)["safe"]);
    }
  }
  return verdicts;
}

// Opens a file for writing and closes it without writing. Opened for reading as well, as a
// FIFO then opens without waiting for a reader.
void open_and_close_unchanged(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_APPEND);
  ASSERT_GE(fd, 0);
  ::close(fd);
}

// Appends a byte to a file, or writes one into a FIFO, which holds it until it is closed.
void append_a_byte(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "x", 1), 1);
  ::close(fd);
}

// A large file for the closes that compare its contents: each comparison hashes all of it.
constexpr std::uintmax_t LargeFileBytes = 450 * 1048576;

// A program's mark and a credential thief's name: a threat, whatever the rules weigh besides.
const std::string Threat = "MZ " + DangerousScript;

// Writes the contents over the start of an open file through a shared mapping, as download and
// torrent clients fill the files they sized beforehand, then closes it.
void fill_through_mapping_and_close(int fd, const std::string& contents) {
  void* mapped = ::mmap(nullptr, contents.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  std::memcpy(mapped, contents.data(), contents.size());
  ASSERT_EQ(::munmap(mapped, contents.size()), 0);
  ASSERT_EQ(::close(fd), 0);
}

// The worker holds the only copy of its emitter, and with it of a token the emitter carries;
// it lets go of them when it ends.
bool worker_ended(const std::weak_ptr<int>& token, std::chrono::milliseconds within = 20s) {
  auto deadline = Clock::now() + within;
  while (!token.expired() && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  return token.expired();
}

class LiveGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    environment.use_home(root.make_folder("home"));
    watched = root.make_folder("watched");
  }
  void TearDown() override { (void)scanner::stop_folder_watch(); }

  void start_watch() {
    auto started = scanner::start_folder_watch(watched, log.emitter());
    ASSERT_TRUE(started) << started.error();
  }

  // Writes a file and waits for its verdict, so that everything done before it was seen.
  void pass_marker(const std::string& name = "marker.txt") {
    std::string marker = root.write("watched/" + name, "marker");
    ASSERT_TRUE(log.wait_for_result(marker));
  }

  // Passes two markers: a file that was waiting to settle with the first may share its batch
  // and be scanned after it, but its batch ends before the second settles.
  void pass_what_was_waiting(const std::string& tag) {
    for (const char* marker : {"first", "second"}) pass_marker(tag + "-" + marker + ".txt");
  }

  // Once a file scanned as safe has been finished, it is scanned again and judged unsafe; a
  // close after that with nothing written gives no scan.
  void expect_a_second_scan_as_unsafe_and_none_after_an_unchanged_close(const std::string& path) {
    ASSERT_TRUE(log.recorder->wait_for(
        [&](const Events& seen) { return EventLog::count(seen, path) == 2; }));
    std::string second_result = log.items().back().payload;
    open_and_close_unchanged(path);
    pass_marker();
    Events seen = log.items();
    EXPECT_EQ(EventLog::count(seen, path, "new-file-detected"), 2);
    EXPECT_EQ(verdicts_of(seen, path), (std::vector<bool>{true, false}));
    EXPECT_EQ(second_result, expected_scan_payload(path));
  }

  TempFolder root;
  ScopedEnvironment environment;
  std::string watched;
  EventLog log;
};

TEST_F(LiveGuard, WatchesTheTrimmedFolderUntilStopped) {
  auto started = scanner::start_folder_watch(" \t" + watched + " \n", log.emitter());
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(*started, watched);
  EXPECT_EQ(scanner::folder_watch_status(), watched);
  EXPECT_EQ(scanner::stop_folder_watch(), "Live guard stopped for " + watched);
  EXPECT_EQ(scanner::folder_watch_status(), std::nullopt);
  EXPECT_EQ(scanner::stop_folder_watch(),
            Result<std::string>(Failure("No live guard is currently running.")));
}

TEST_F(LiveGuard, ABlankFolderMeansTheFirstExistingDefaultFolder) {
  std::string downloads = root.make_folder("home/Dl");
  root.write("home/.config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Dl\"\n");
  EXPECT_EQ(scanner::start_folder_watch("  ", log.emitter()), downloads);
  EXPECT_EQ(scanner::folder_watch_status(), downloads);
}

TEST_F(LiveGuard, RefusesWhatIsNotAnExistingFolder) {
  std::string file = root.write("file.txt", "x");
  // No default folder exists: the home folder holds no Downloads and names no others. A text
  // holding U+0000 names no folder, not the one it would name cut short at the NUL.
  for (const std::string& folder :
       {root / "missing", file, std::string(" "), watched + std::string("\0junk", 5)}) {
    EXPECT_EQ(scanner::start_folder_watch(folder, log.emitter()),
              Result<std::string>(Failure("Could not find that folder to watch.")))
        << folder;
    EXPECT_EQ(scanner::folder_watch_status(), std::nullopt);
  }
}

TEST_F(LiveGuard, AStartWhileWatchingFailsAndTheFirstWatchGoesOn) {
  start_watch();
  std::string other = root.make_folder("other");
  EXPECT_EQ(scanner::start_folder_watch(other, log.emitter()),
            Result<std::string>(
                Failure("Live guard is already running — stop it before starting a new one.")));
  EXPECT_EQ(scanner::folder_watch_status(), watched);
  pass_marker();
}

TEST_F(LiveGuard, ScansAFileWrittenInStepsOnceAfterItSettles) {
  start_watch();
  std::string path = watched + "/download.part";
  Clock::time_point last_write;
  {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    for (int step = 0; step < 5; ++step) {
      std::string chunk(64 * 1024, static_cast<char>('a' + step));
      ASSERT_EQ(::write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
      last_write = Clock::now();
      std::this_thread::sleep_for(150ms);  // a download arriving in pieces
    }
    ::close(fd);  // while the file waits to settle, its close is one more event
  }
  ASSERT_TRUE(log.wait_for_result(path));
  pass_marker();
  Events seen = log.items();
  expect_one_pair_each(seen, {path});
  auto result = std::ranges::find_if(seen, [&](auto& e) { return e.event == "auto-scan-result"; });
  EXPECT_GE(result->at - last_write, scanner::LiveGuardSettleTime - 50ms);
  EXPECT_EQ(result->payload, expected_scan_payload(path));
  auto announced = std::ranges::find_if(seen, [&](auto& e) { return e.path == path; });
  EXPECT_EQ(announced->payload, "{\"path\":\"" + path + "\"}");
}

// Closing a scanned file after opening it for writing changes nothing by itself; a rewrite is
// a change.
TEST_F(LiveGuard, ScansARewrittenFileButNotOneOpenedAndClosedUnchanged) {
  std::string rewritten = root.write("watched/rewritten.txt", "old");
  start_watch();
  std::string untouched = root.write("watched/untouched.txt", "same");
  ASSERT_TRUE(log.wait_for_result(untouched));
  open_and_close_unchanged(untouched);
  root.write("watched/rewritten.txt", "new contents");
  ASSERT_TRUE(log.wait_for_result(rewritten));
  pass_marker();
  expect_one_pair_each(log.items(), {untouched, rewritten});
}

// Writes through a shared mapping raise no change of their own: the close after them tells of
// them, since the file then differs from its last scan. A later close with nothing written
// tells of nothing.
TEST_F(LiveGuard, ScansAFileFilledThroughASharedMappingAgainWhenItIsClosed) {
  start_watch();
  std::string path = watched + "/download.bin";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(DisguisedProgram.size())), 0);
  ASSERT_TRUE(log.wait_for_result(path));  // still all zeros
  fill_through_mapping_and_close(fd, DisguisedProgram);
  expect_a_second_scan_as_unsafe_and_none_after_an_unchanged_close(path);
}

// A file the watch has not scanned yet is scanned at its first close after writing; a later
// close with nothing written tells of nothing.
TEST_F(LiveGuard, ScansAFileFromBeforeTheWatchFilledThroughASharedMappingWhenItIsClosed) {
  std::string path = root.write("watched/seeded.bin", std::string(DisguisedProgram.size(), '\0'));
  start_watch();
  int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  fill_through_mapping_and_close(fd, DisguisedProgram);
  ASSERT_TRUE(log.wait_for_result(path));
  open_and_close_unchanged(path);
  pass_marker();
  Events seen = log.items();
  expect_one_pair_each(seen, {path});
  EXPECT_EQ(verdicts_of(seen, path), (std::vector<bool>{false}));
}

// The kernel stamps a mapped write only at the first write to a clean page: a file whose page
// was written before its scan and finished after it keeps its size and times, and only its
// contents tell of the change at its close.
TEST_F(LiveGuard, ScansAFileFinishedThroughASharedMappingAfterItsScanWhenItIsClosed) {
  constexpr std::size_t PageBytes = 4096;
  ASSERT_LE(DisguisedProgram.size(), PageBytes);
  start_watch();
  std::string path = watched + "/download.bin";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(PageBytes)), 0);
  void* mapped = ::mmap(nullptr, PageBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  std::memcpy(mapped, "hello", 5);
  ASSERT_TRUE(log.wait_for_result(path));
  std::memcpy(mapped, DisguisedProgram.data(), DisguisedProgram.size());
  ASSERT_EQ(::msync(mapped, PageBytes, MS_SYNC), 0);
  ASSERT_EQ(::munmap(mapped, PageBytes), 0);
  ASSERT_EQ(::close(fd), 0);
  expect_a_second_scan_as_unsafe_and_none_after_an_unchanged_close(path);
}

// A file from before the watch, filled through a mapping at once after the start, is stamped by
// the coarse clock, which may still read a time before the start; its close counts all the
// same. Each trial is a watch of its own, so that the fill lands right after a start.
TEST_F(LiveGuard, ScansAFileFromBeforeTheWatchFilledThroughASharedMappingAtOnceEveryTime) {
  constexpr int Trials = 10;
  std::vector<std::string> seeded;
  for (int trial = 0; trial < Trials; ++trial) {
    seeded.push_back(root.write("watched/seeded" + std::to_string(trial) + ".bin",
                                std::string(DisguisedProgram.size(), '\0')));
    start_watch();
    int fd = ::open(seeded.back().c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    fill_through_mapping_and_close(fd, DisguisedProgram);
    ASSERT_TRUE(log.wait_for_result(seeded.back())) << trial;
    ASSERT_TRUE(scanner::stop_folder_watch());
  }
  Events seen = log.items();
  expect_one_pair_each(seen, seeded);
  for (const auto& path : seeded) {
    EXPECT_EQ(verdicts_of(seen, path), (std::vector<bool>{false})) << path;
  }
}

TEST_F(LiveGuard, IgnoresSubFoldersRemovalsAndChangesInSubFolders) {
  std::string old_file = root.write("watched/old.txt", "x");
  root.make_folder("watched/existing");
  start_watch();
  root.make_folder("watched/new_folder");
  std::filesystem::remove(old_file);
  root.write("watched/existing/inner.txt", "x");
  pass_marker();
  for (const auto& e : log.items()) EXPECT_EQ(e.path, watched + "/marker.txt") << e.event;
}

TEST_F(LiveGuard, ReportsASpecialFileWithTheRefusalOfTheAnalysis) {
  start_watch();
  std::string pipe = watched + "/pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_TRUE(log.wait_for_result(pipe));
  expect_pair_with_error(log.items(), pipe, "Not a regular file");
}

// A scan in the error form never got to the contents: closes with nothing written give no new
// scan of the file, and a change still does.
TEST_F(LiveGuard, ScansAFileWhoseScanGaveTheErrorFormAgainOnlyOnceItChanged) {
  struct Case {
    std::string name;
    std::function<void(const std::string& name)> make;  // in the watched folder
    std::string error;
  };
  const Case cases[] = {
      {"disk.img",
       [&](const std::string& name) {
         root.write_sparse("watched/" + name, file_access::MaxScanFileSize + 1048576);
       },
       "Failed to read file: File exceeds 500 MB safety limit"},
      {"pipe",
       [&](const std::string& name) {
         ASSERT_EQ(::mkfifo((watched + "/" + name).c_str(), 0600), 0);
       },
       "Not a regular file"},
  };
  start_watch();
  for (const auto& [name, make, error] : cases) {
    std::string path = watched + "/" + name;
    make(name);
    ASSERT_TRUE(log.wait_for_result(path)) << name;
    expect_pair_with_error(log.items(), path, error);
    for (int close = 0; close < 3; ++close) open_and_close_unchanged(path);
    pass_what_was_waiting("after-closes-" + name);
    EXPECT_EQ(EventLog::count(log.items(), path), 1) << name;
    append_a_byte(path);
    EXPECT_TRUE(log.recorder->wait_for([&](const Events& seen) {
      return EventLog::count(seen, path) == 2;
    })) << name;
  }
}

TEST_F(LiveGuard, ScansARenamedFileUnderItsNewName) {
  std::string old_name = root.write("watched/report.tmp", "contents");
  start_watch();
  std::string new_name = watched + "/report.pdf";
  std::filesystem::rename(old_name, new_name);
  ASSERT_TRUE(log.wait_for_result(new_name));
  pass_marker();
  Events seen = log.items();
  expect_one_pair_each(seen, {new_name});
  EXPECT_EQ(EventLog::count(seen, old_name, "new-file-detected"), 0);
}

// The watch protects the folder its status names: however that folder goes and comes back,
// what arrives in it is scanned once under its path, and the folder that went is not watched.
TEST_F(LiveGuard, KeepsWatchingTheFolderItNamesWhenItIsMadeAgain) {
  namespace fs = std::filesystem;
  start_watch();
  std::vector<std::string> arrived;
  int cycle = 0;
  for (bool deleted : {true, false}) {
    for (bool renamed_in : {false, true}) {
      std::string tag = std::to_string(cycle++);
      std::string aside = root / ("aside" + tag);
      if (deleted) {
        fs::remove_all(watched);
      } else {
        fs::rename(watched, aside);
        root.write("aside" + tag + "/stray.txt", "no longer in the watched folder");
      }
      if (renamed_in) {
        root.write("incoming" + tag + "/carried" + tag + ".txt", "carried");
        fs::rename(root / ("incoming" + tag), watched);
        arrived.push_back(watched + "/carried" + tag + ".txt");
      } else {
        fs::create_directory(watched);
      }
      arrived.push_back(root.write("watched/new" + tag + ".txt", "new"));
      for (const auto& path : arrived) ASSERT_TRUE(log.wait_for_result(path)) << path;
      EXPECT_EQ(scanner::folder_watch_status(), watched);
    }
  }
  pass_marker();
  Events seen = log.items();
  expect_one_pair_each(seen, arrived);
  for (const auto& e : seen) EXPECT_TRUE(e.path.starts_with(watched + "/")) << e.path;
}

TEST_F(LiveGuard, AnalysesAFileByItsOwnNameNotByTheTextShownForIt) {
  start_watch();
  // The second name holds U+FFFD where the first holds a byte that is not UTF-8.
  const std::string& own_contents = DangerousScript;
  const std::string decoy_contents = "Write-Output 'hello'";
  root.write("watched/bad\xff.ps1", own_contents);
  std::string decoy = root.write("watched/bad\xef\xbf\xbd.ps1", decoy_contents);
  ASSERT_TRUE(log.wait_for_result(watched + "/bad\\xFF.ps1"));
  ASSERT_TRUE(log.wait_for_result(decoy));
  std::set<std::pair<bool, std::string>> verdicts;
  for (const auto& e : log.items()) {
    if (e.event != "auto-scan-result") continue;
    auto payload = nlohmann::json::parse(e.payload);
    verdicts.emplace(payload["safe"].get<bool>(), payload["file_hash"].get<std::string>());
  }
  EXPECT_EQ(verdicts,
            (std::set<std::pair<bool, std::string>>{{false, platform::sha256_hex(own_contents)},
                                                    {true, platform::sha256_hex(decoy_contents)}}));
}

TEST_F(LiveGuard, GivesEachFileSettlingTogetherItsOwnPairOfEvents) {
  start_watch();
  std::string first = root.write("watched/one.txt", "1");
  std::string second = root.write("watched/two.txt", "2");
  ASSERT_TRUE(log.wait_for_result(first));
  ASSERT_TRUE(log.wait_for_result(second));
  expect_one_pair_each(log.items(), {first, second});
}

TEST_F(LiveGuard, AStopLetsTheBatchBeingScannedFinishAndDropsUnsettledFiles) {
  // The worker is held at its first announcement until the stop has been sent, so the stop
  // always falls inside a batch, however the machine schedules the threads.
  auto gate = std::make_shared<std::promise<void>>();
  std::shared_future<void> opened = gate->get_future().share();
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> worker_alive = token;
  EmitEvent held_at_first = [inner = log.emitter(), opened, token = std::move(token)](
                                const std::string& event, const std::string& payload) {
    inner(event, payload);
    if (event == "new-file-detected") opened.wait();
  };
  // Files moved in at once settle together and form one batch.
  std::vector<std::string> batch;
  for (int i = 0; i < 10; ++i) {
    std::string name = "file" + std::to_string(i) + ".txt";
    root.write("staging/" + name, "content " + std::to_string(i));
    batch.push_back(watched + "/" + name);
  }
  auto started = scanner::start_folder_watch(watched, std::move(held_at_first));
  ASSERT_TRUE(started) << started.error();
  for (int i = 0; i < 10; ++i) {
    std::filesystem::rename(root / ("staging/file" + std::to_string(i) + ".txt"), batch[i]);
  }
  ASSERT_TRUE(log.recorder->wait_for([](const Events& seen) { return !seen.empty(); }));
  std::string unsettled = root.write("watched/late.txt", "late");
  ASSERT_TRUE(scanner::stop_folder_watch());
  EXPECT_EQ(std::ranges::count(log.items(), "auto-scan-result", &Emitted::event), 0);
  gate->set_value();

  // Once the worker has ended, every event of the batch under way has been emitted: between
  // two files of it, the events seen so far pair up as well.
  ASSERT_TRUE(worker_ended(worker_alive));
  Events seen = log.items();
  // The batch under way was scanned to its end after the stop.
  EXPECT_GT(std::ranges::count(seen, "new-file-detected", &Emitted::event), 0);
  for (const auto& e : seen) {
    if (e.event == "new-file-detected") expect_one_pair_each(seen, {e.path});
  }
  // Long enough for the late file to have settled, had the worker gone on.
  EXPECT_FALSE(log.recorder->wait_for(
      [&](const Events& now) { return EventLog::count(now, unsettled, "new-file-detected") > 0; },
      scanner::LiveGuardSettleTime + 1s));
}

// A stop ends the comparison under way of a large file closed unchanged, and drops those still
// to come: once the worker has ended, which it does at its next look at the stop, nothing reads
// or hashes for the watch any more.
TEST_F(LiveGuard, AStopEndsTheContentsComparisonsOfALargeFileClosedUnchanged) {
  constexpr int Closes = 60;
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> worker_alive = token;
  EmitEvent emit = [token = std::move(token), inner = log.emitter()](
                       const std::string& e, const std::string& p) { inner(e, p); };
  auto started = scanner::start_folder_watch(watched, std::move(emit));
  ASSERT_TRUE(started) << started.error();
  std::string large = root.write_sparse("watched/large.img", LargeFileBytes);
  ASSERT_TRUE(log.wait_for_result(large));
  const std::uint64_t read_before_closes = bytes_read_by_process();
  for (int close = 0; close < Closes; ++close) {
    open_and_close_unchanged(large);
    std::this_thread::sleep_for(2ms);  // each close reaches the worker as an event of its own
  }
  // A comparison is under way once the file's head has been read.
  ASSERT_TRUE(wait_until_read(read_before_closes, file_access::MaxHeadBytes + 1048576));
  ASSERT_TRUE(scanner::stop_folder_watch());
  EXPECT_TRUE(worker_ended(worker_alive, 2s));

  const auto cpu_before = process_cpu_time();
  const std::uint64_t read_before = bytes_read_by_process();
  std::this_thread::sleep_for(500ms);
  EXPECT_LT(process_cpu_time() - cpu_before, 100ms);
  EXPECT_LT(bytes_read_by_process() - read_before, 1048576u);
  EXPECT_EQ(EventLog::count(log.items(), large), 1);
}

// The lowest free descriptor number: with the limit set to it, no descriptor can be opened.
int lowest_free_descriptor() {
  int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::close(fd);
  return fd;
}

TEST_F(LiveGuard, AFailedWatcherStartLeavesNoStateAndEndsItsWorker) {
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> worker_alive = token;
  EmitEvent emit = [token = std::move(token), inner = log.emitter()](
                       const std::string& e, const std::string& p) { inner(e, p); };
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = static_cast<rlim_t>(lowest_free_descriptor());
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  auto started = scanner::start_folder_watch(watched, std::move(emit));
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

  EXPECT_EQ(started, Result<std::string>(Failure(
                         "Could not start the file watcher: Too many open files (os error 24)")));
  EXPECT_EQ(scanner::folder_watch_status(), std::nullopt);
  EXPECT_TRUE(worker_ended(worker_alive));
  start_watch();
  pass_marker();
}

// Each event of the log with its payload, one a line.
std::string events_text(const Events& seen) {
  std::string text;
  for (const auto& e : seen) text += e.event + " " + e.payload + "\n";
  return text;
}

// The events of a file announced and scanned once, as events_text writes them.
std::string pair_text(const std::string& path) {
  return "new-file-detected " + to_compact_json(scanner::NewFileEvent{path}) +
         "\nauto-scan-result " + expected_scan_payload(path) + "\n";
}

// A close with nothing written of a large file already scanned, or a large file written, while
// the account is at its process limit and no thread can be started: neither ends the program,
// the close gives no scan and the new file its full verdict, and the threat that follows is
// reported while the watch goes on.
TEST_F(LiveGuard, GoesOnReportingThreatsWhileTheAccountIsAtItsProcessLimit) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as an account held to its limit takes root";
  constexpr std::size_t LargeBytes = 20 * 1048576;
  for (bool scanned_before_the_limit : {true, false}) {
    const std::string tag = scanned_before_the_limit ? "closed" : "new";
    const std::string large = watched + "/" + tag + ".iso";
    const std::string threat = watched + "/" + tag + "-threat.exe";
    const std::string marker = watched + "/" + tag + "-marker.txt";
    std::string answer;
    try {
      answer = answer_as_limited_account({root.path()}, [&]() -> std::string {
        EventLog child_log;
        auto started = scanner::start_folder_watch(watched, child_log.emitter());
        if (!started) return started.error();
        const std::string contents(LargeBytes, 'z');
        if (scanned_before_the_limit) {
          root.write("watched/" + tag + ".iso", contents);
          if (!child_log.wait_for_result(large)) return "the large file was not scanned";
        }
        if (!hold_at_process_limit()) return "no limit";
        if (scanned_before_the_limit) {
          open_and_close_unchanged(large);
        } else {
          root.write("watched/" + tag + ".iso", contents);
          if (!child_log.wait_for_result(large)) return "the large file was not scanned";
        }
        // The marker settles after whatever the close could have given.
        for (const auto& [path, written] : {std::pair{threat, Threat}, {marker, "marker"}}) {
          root.write(path.substr(root.path().size() + 1), written);
          if (!child_log.wait_for_result(path)) return "no verdict for " + path;
        }
        return events_text(child_log.items()) +
               "watching: " + scanner::folder_watch_status().value_or("nothing");
      });
    } catch (const std::runtime_error& ended) {
      answer = ended.what();  // the child ended without answering
    }
    EXPECT_EQ(answer,
              pair_text(large) + pair_text(threat) + pair_text(marker) + "watching: " + watched)
        << tag;
  }
}

// At the process limit the comparisons of a large scanned file closed again and again with
// nothing written wait on the worker until the closes stop, as a written file waits to settle:
// a threat written as they begin is reported once it has settled, the closes give one
// comparison and no scan, and a stop drops the comparison still waiting.
TEST_F(LiveGuard, MergesTheClosesOfALargeFileAtTheProcessLimitAndReportsAThreatBesideThem) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as an account held to its limit takes root";
  const std::string large = watched + "/large.img";
  const std::string threat = watched + "/probe.exe";
  std::string answer;
  try {
    answer = answer_as_limited_account({root.path()}, [&]() -> std::string {
      // A process that changed its ids may not read its own /proc/self/io until it says so.
      if (::prctl(PR_SET_DUMPABLE, 1) != 0) return "not dumpable";
      EventLog child_log;
      auto token = std::make_shared<int>(0);
      std::weak_ptr<int> worker_alive = token;
      EmitEvent emit = [token = std::move(token), inner = child_log.emitter()](
                           const std::string& e, const std::string& p) { inner(e, p); };
      auto started = scanner::start_folder_watch(watched, std::move(emit));
      if (!started) return started.error();
      root.write_sparse("watched/large.img", LargeFileBytes);
      if (!child_log.wait_for_result(large)) return "the large file was not scanned";
      if (!hold_at_process_limit()) return "no limit";

      // Closes 30 ms apart for six seconds, a threat written as they begin.
      const std::uint64_t read_before_burst = bytes_read_by_process();
      root.write("watched/probe.exe", Threat);
      for (int close = 0; close < 200; ++close) {
        open_and_close_unchanged(large);
        std::this_thread::sleep_for(30ms);
      }
      const auto burst_ended = Clock::now();
      const std::uint64_t read_in_burst = bytes_read_by_process() - read_before_burst;
      std::string text;
      Events seen = child_log.items();
      auto reported = std::ranges::find_if(seen, [&](const Emitted& e) {
        return e.path == threat && e.event == "auto-scan-result";
      });
      text += reported != seen.end() && reported->at < burst_ended
                  ? "threat reported while the closes went on\n"
                  : "threat not reported while the closes went on\n";
      text += read_in_burst < LargeFileBytes / 2 ? "no comparison while the closes went on\n"
                                                 : "compared while the closes went on\n";
      // Once the closes have stopped, one comparison, which finds the file unchanged.
      if (!wait_until_read(read_before_burst + read_in_burst, LargeFileBytes)) {
        return text + "no comparison after the closes";
      }
      std::string marker = root.write("watched/marker.txt", "marker");
      if (!child_log.wait_for_result(marker)) return text + "no verdict for the marker";
      text +=
          "scans of the large file: " + std::to_string(EventLog::count(child_log.items(), large)) +
          "\n";

      // Closes that a stop follows: their comparison is not left to run.
      for (int close = 0; close < 20; ++close) {
        open_and_close_unchanged(large);
        std::this_thread::sleep_for(30ms);
      }
      if (!scanner::stop_folder_watch()) return text + "the watch did not stop";
      if (!worker_ended(worker_alive, 5s)) return text + "the worker went on";
      const std::uint64_t read_after_stop = bytes_read_by_process();
      std::this_thread::sleep_for(scanner::LiveGuardSettleTime + 500ms);
      text += bytes_read_by_process() - read_after_stop < 1048576 ? "nothing read after the stop"
                                                                  : "read after the stop";
      return text;
    });
  } catch (const std::runtime_error& ended) {
    answer = ended.what();  // the child ended without answering
  }
  EXPECT_EQ(answer,
            "threat reported while the closes went on\n"
            "no comparison while the closes went on\n"
            "scans of the large file: 1\n"
            "nothing read after the stop");
}

// Two large files scanned and closed twice each with nothing written, the folder then gone
// before their comparisons run: the comparison under way reads the file it opened, and those
// after it find nothing at the paths. No file is announced or judged for it; the watch comes
// back with the folder.
TEST_F(LiveGuard, AnnouncesNothingForFilesClosedUnchangedWhenTheirFolderGoesRightAfter) {
  namespace fs = std::filesystem;
  enum class Away { MovedAndDeleted, Moved, Deleted };
  start_watch();
  int round = 0;
  for (Away away : {Away::MovedAndDeleted, Away::Moved, Away::Deleted}) {
    const std::string tag = std::to_string(round++);
    std::vector<std::string> large;
    for (const char* name : {"first", "second"}) {
      large.push_back(
          root.write_sparse("watched/" + std::string(name) + tag + ".img", LargeFileBytes));
    }
    for (const auto& path : large) ASSERT_TRUE(log.wait_for_result(path)) << path;
    const std::uint64_t read_before = bytes_read_by_process();
    for (const auto& path : large) {
      for (int close = 0; close < 2; ++close) open_and_close_unchanged(path);
    }
    // The first comparison is under way once the head of the file has been read; the other
    // closes reach the worker long before it ends.
    ASSERT_TRUE(wait_until_read(read_before, file_access::MaxHeadBytes + 1048576));
    std::this_thread::sleep_for(50ms);
    const std::string aside = root / ("aside" + tag);
    if (away != Away::Deleted) fs::rename(watched, aside);
    if (away != Away::Moved) fs::remove_all(away == Away::Deleted ? watched : aside);
    ASSERT_TRUE(wait_until_read(read_before, LargeFileBytes));
    fs::create_directory(watched);
    pass_what_was_waiting("after-" + tag);
    Events seen = log.items();
    expect_one_pair_each(seen, large);
    for (const auto& e : seen) {
      if (e.event == "auto-scan-result") {
        EXPECT_EQ(nlohmann::json::parse(e.payload)["safe"], true) << e.payload;
      }
    }
  }
}

// A close after writing of a scanned file counts when its fingerprint changed, and otherwise
// asks for its contents to be held against the scan's hash; a scan in the error form never got
// to the contents, and a file not scanned has nothing to be held against.
TEST(LiveGuardSeenFiles, TellsAChangeAtACloseByTheFingerprintOrAsksForTheContents) {
  using Finding = scanner::CloseFinding;
  TempFolder root;
  const std::string contents = "contents";
  enum class AfterScan { NotScanned, Nothing, Rewritten, Removed };
  struct Case {
    std::string what;
    std::optional<std::string> scanned_hash;
    AfterScan after_scan;
    Finding finding;
  };
  const Case cases[] = {
      {"not scanned", std::nullopt, AfterScan::NotScanned, Finding::Change},
      {"unchanged", platform::sha256_hex(contents), AfterScan::Nothing, Finding::ContentsToCompare},
      {"rewritten", platform::sha256_hex(contents), AfterScan::Rewritten, Finding::Change},
      {"scanned in the error form", std::nullopt, AfterScan::Nothing, Finding::NoChange},
      {"scanned in the error form, then rewritten", std::nullopt, AfterScan::Rewritten,
       Finding::Change},
      {"gone", platform::sha256_hex(contents), AfterScan::Removed, Finding::NoChange},
  };
  scanner::SeenFiles seen;
  int index = 0;
  for (const auto& [what, scanned_hash, after_scan, finding] : cases) {
    std::string name = "file" + std::to_string(index++) + ".txt";
    std::string path = root.write(name, contents);
    if (after_scan != AfterScan::NotScanned) {
      seen.note_scan(path, platform::file_fingerprint(path), scanned_hash);
    }
    if (after_scan == AfterScan::Rewritten) root.write(name, "longer contents");
    if (after_scan == AfterScan::Removed) std::filesystem::remove(path);
    EXPECT_EQ(seen.finding_at_close(path), finding) << what;
    EXPECT_EQ(seen.scanned_hash(path), scanned_hash) << what;
  }
}

TEST(LiveGuardHandler, ForwardsChangesToAllButFoldersAndWhatIsRemovedOrUnreadableAsGone) {
  TempFolder root;
  std::string file = root.write("file.txt", "x");
  std::string other = root.write("other.txt", "y");
  std::string folder = root.make_folder("folder");
  std::filesystem::create_symlink(file, root / "file_link");
  std::filesystem::create_directory_symlink(folder, root / "folder_link");
  std::filesystem::create_symlink(root / "gone", root / "dangling");
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
  using platform::WatchEvent;
  using Kind = platform::WatchEventKind;
  using scanner::LiveGuardEvent;
  using Change = scanner::LiveGuardChange;
  struct Case {
    platform::WatchReport report;
    std::vector<LiveGuardEvent> forwarded;
  };
  const Case cases[] = {
      {Failure("too many changes"), {}},
      // A removal is taken at its word: a file made again at the path reports itself.
      {WatchEvent{Kind::Remove, {file, folder}}, {{file, Change::Gone}, {folder, Change::Gone}}},
      {WatchEvent{Kind::Create, {file}}, {{file}}},
      {WatchEvent{Kind::Modify, {other, file}}, {{other}, {file}}},
      // A path that cannot be read is gone, as a rename's old name is.
      {WatchEvent{Kind::Create, {folder, root / "missing"}}, {{root / "missing", Change::Gone}}},
      {WatchEvent{Kind::Modify, {root / "renamed_away"}}, {{root / "renamed_away", Change::Gone}}},
      // The worker tells whether the file changed.
      {WatchEvent{Kind::ClosedAfterWriting, {file, root / "missing"}},
       {{file, Change::ClosedAfterWriting}, {root / "missing", Change::Gone}}},
      // Special files go on to the worker, whose analysis refuses them without opening them.
      {WatchEvent{Kind::Create, {root / "pipe"}}, {{root / "pipe"}}},
      // Links are followed: a link to a file names a file, the others do not.
      {WatchEvent{Kind::Modify, {root / "file_link", root / "folder_link", root / "dangling"}},
       {{root / "file_link"}, {root / "dangling", Change::Gone}}},
  };
  for (const auto& [report, forwarded] : cases) {
    auto [sender, receiver] = platform::make_channel<LiveGuardEvent>();
    scanner::watch_event_handler(report, sender);
    std::vector<LiveGuardEvent> got;
    LiveGuardEvent event;
    while (receiver.try_receive(event) == platform::ReceiveStatus::Received) got.push_back(event);
    EXPECT_EQ(got, forwarded);
  }
}

// Runs the worker's loop on a thread of its own and tells whether it ended in time.
class LoopRun {
 public:
  LoopRun(platform::Receiver<scanner::LiveGuardEvent> events,
          platform::Receiver<scanner::StopMessage> stops, EmitEvent emit) {
    thread_ = std::thread([events = std::move(events), stops = std::move(stops),
                           emit = std::move(emit), done = std::move(done_),
                           seen_files = seen_files_]() mutable {
      scanner::live_guard_loop(std::move(events), std::move(stops), std::move(emit), *seen_files);
      done.set_value();
    });
  }
  ~LoopRun() {
    if (thread_.joinable()) thread_.detach();
  }
  bool ended_within(std::chrono::seconds timeout) {
    if (finished_.wait_for(timeout) != std::future_status::ready) return false;
    thread_.join();
    return true;
  }
  // What the worker remembered, once it has ended.
  const scanner::SeenFiles& seen_files() const { return *seen_files_; }

 private:
  // Shared with the thread, which may outlive this object.
  std::shared_ptr<scanner::SeenFiles> seen_files_ = std::make_shared<scanner::SeenFiles>();
  std::promise<void> done_;
  std::future<void> finished_ = done_.get_future();
  std::thread thread_;
};

// A worker fed by the test itself, with what it emits recorded.
class FedLoop {
 public:
  FedLoop()
      : FedLoop(platform::make_channel<scanner::LiveGuardEvent>(),
                platform::make_channel<scanner::StopMessage>()) {}

  // Sends the stop and tells whether the worker ended, having finished the batch under way.
  bool stop() {
    stops_.send({});
    return run_.ended_within(5s);
  }

  // Once stopped.
  const scanner::SeenFiles& seen_files() const { return run_.seen_files(); }

  EventLog log;
  platform::Sender<scanner::LiveGuardEvent> events;

 private:
  FedLoop(
      std::pair<platform::Sender<scanner::LiveGuardEvent>,
                platform::Receiver<scanner::LiveGuardEvent>>
          event_channel,
      std::pair<platform::Sender<scanner::StopMessage>, platform::Receiver<scanner::StopMessage>>
          stop_channel)
      : events(std::move(event_channel.first)),
        stops_(std::move(stop_channel.first)),
        run_(std::move(event_channel.second), std::move(stop_channel.second), log.emitter()) {}

  platform::Sender<scanner::StopMessage> stops_;
  LoopRun run_;
};

// Waits for the verdicts of `scanned` and stops the worker, so that whatever shared their batch
// has been reported; then each of them has its pair of events and none of `quiet` has any.
void expect_scans_of_only(FedLoop& loop, const std::vector<std::string>& scanned,
                          const std::vector<std::string>& quiet) {
  for (const auto& path : scanned) ASSERT_TRUE(loop.log.wait_for_result(path)) << path;
  ASSERT_TRUE(loop.stop());
  Events seen = loop.log.items();
  expect_one_pair_each(seen, scanned);
  for (const auto& path : quiet) {
    EXPECT_EQ(std::ranges::count(seen, path, &Emitted::path), 0) << path;
  }
}

TEST(LiveGuardLoop, ReportsTheErrorOfAFileThatVanishedBeforeItsScan) {
  TempFolder root;
  FedLoop loop;
  std::string vanished = root / "vanished.bin";
  ASSERT_TRUE(loop.events.send({vanished}));
  ASSERT_TRUE(loop.log.wait_for_result(vanished));
  Events seen = loop.log.items();
  expect_pair_with_error(seen, vanished, "Path does not exist or is not accessible");
  EXPECT_EQ(seen.back().payload, expected_scan_payload(vanished));
  EXPECT_TRUE(loop.stop());
}

// A close while the file waits to settle ends its writing like any event.
TEST(LiveGuardLoop, CountsTheSettleTimeFromACloseAfterWritingOfAFileWaitingToSettle) {
  TempFolder root;
  std::string file = root.write("file.txt", "contents");
  FedLoop loop;
  ASSERT_TRUE(loop.events.send({file}));
  std::this_thread::sleep_for(scanner::LiveGuardSettleTime / 2);
  auto closed_at = Clock::now();
  ASSERT_TRUE(loop.events.send({file, scanner::LiveGuardChange::ClosedAfterWriting}));
  ASSERT_TRUE(loop.log.wait_for_result(file));
  Events seen = loop.log.items();
  expect_one_pair_each(seen, {file});
  EXPECT_GE(seen.back().at - closed_at, scanner::LiveGuardSettleTime);
  EXPECT_TRUE(loop.stop());
}

// A close after writing of a file the worker has not scanned counts, even one untouched since
// before the watch began; of a file that is gone, it tells of no change.
TEST(LiveGuardLoop, TakesACloseAfterWritingOfAFileNotYetScannedButNotOfOneGone) {
  TempFolder root;
  std::string untouched = root.write("untouched.txt", "same");
  std::string gone = root / "gone.txt";
  FedLoop loop;
  for (const auto& path : {gone, untouched}) {
    ASSERT_TRUE(loop.events.send({path, scanner::LiveGuardChange::ClosedAfterWriting}));
  }
  std::string marker = root.write("marker.txt", "marker");
  ASSERT_TRUE(loop.events.send({marker}));
  expect_scans_of_only(loop, {untouched, marker}, {gone});
}

// A gone report is what the worker hears of a file removed or renamed away: it forgets the
// file, so that a close after writing at the path then counts as for a file not scanned, even
// with the contents of the last scan.
TEST(LiveGuardLoop, ForgetsAFileReportedGone) {
  using Change = scanner::LiveGuardChange;
  TempFolder root;
  std::string file = root.write("file.txt", "contents");
  std::string marker = root.write("marker.txt", "marker");
  FedLoop loop;
  ASSERT_TRUE(loop.events.send({file}));
  ASSERT_TRUE(loop.log.wait_for_result(file));
  ASSERT_TRUE(loop.events.send({file, Change::ClosedAfterWriting}));
  ASSERT_TRUE(loop.events.send({marker}));
  ASSERT_TRUE(loop.log.wait_for_result(marker));
  EXPECT_EQ(EventLog::count(loop.log.items(), file), 1);  // remembered, and unchanged
  for (Change change : {Change::Gone, Change::ClosedAfterWriting}) {
    ASSERT_TRUE(loop.events.send({file, change}));
  }
  EXPECT_TRUE(loop.log.recorder->wait_for(
      [&](const Events& seen) { return EventLog::count(seen, file) == 2; }));
  ASSERT_TRUE(loop.stop());
  EXPECT_EQ(EventLog::count(loop.log.items(), file, "new-file-detected"), 2);
}

// A gone report leaves a file waiting to settle in place, so that its scan reports it vanished,
// and gives no scan of its own.
TEST(LiveGuardLoop, AGoneReportNeitherDropsAPendingFileNorScansOne) {
  using Change = scanner::LiveGuardChange;
  TempFolder root;
  std::string vanished = root / "vanished.bin";
  std::string present = root.write("present.txt", "contents");
  std::string marker = root.write("marker.txt", "marker");
  FedLoop loop;
  const scanner::LiveGuardEvent reports[] = {
      {vanished}, {vanished, Change::Gone}, {present, Change::Gone}, {marker}};
  for (const auto& report : reports) ASSERT_TRUE(loop.events.send(report));
  expect_scans_of_only(loop, {vanished, marker}, {present});
  Events seen = loop.log.items();
  auto result = std::ranges::find_if(
      seen, [&](auto& e) { return e.path == vanished && e.event == "auto-scan-result"; });
  EXPECT_EQ(result->payload, expected_scan_payload(vanished));
}

// The closes of a large file with nothing written compare its contents beside the worker: a
// file arriving behind them is scanned once it settles, not once they have been hashed one
// after another, and they merge, since all came while one comparison waited or ran: into that
// one and at most one more after it.
TEST(LiveGuardLoop, ScansAFileArrivingBehindUnchangedClosesOfALargeFileWithoutWaitingForThem) {
  constexpr int Closes = 60;
  TempFolder root;
  std::string large = root.write_sparse("large.img", LargeFileBytes);
  std::string threat = root.write("threat.exe", Threat);
  FedLoop loop;
  ASSERT_TRUE(loop.events.send({large}));
  ASSERT_TRUE(loop.log.wait_for_result(large));
  // How long one hash of the file takes here: about as long as its scan.
  Events first_scan = loop.log.items();
  const auto hash_time = first_scan.at(1).at - first_scan.at(0).at;

  const std::uint64_t read_before = bytes_read_by_process();
  for (int close = 0; close < Closes; ++close) {
    ASSERT_TRUE(loop.events.send({large, scanner::LiveGuardChange::ClosedAfterWriting}));
  }
  const auto sent = Clock::now();
  ASSERT_TRUE(loop.events.send({threat}));
  ASSERT_TRUE(loop.log.wait_for_result(threat, 60s));
  ASSERT_TRUE(loop.stop());

  Events seen = loop.log.items();
  auto reported = std::ranges::find_if(
      seen, [&](auto& e) { return e.path == threat && e.event == "auto-scan-result"; });
  EXPECT_LT(reported->at - sent, scanner::LiveGuardSettleTime + Closes / 2 * hash_time);
  EXPECT_LE(bytes_read_by_process() - read_before, 2 * LargeFileBytes + 16 * 1048576);
  EXPECT_EQ(verdicts_of(seen, large), (std::vector<bool>{true}));
  EXPECT_EQ(verdicts_of(seen, threat), (std::vector<bool>{false}));
}

// A file whose contents differ from its scan at a close waits to settle from that close, unless
// it is reported gone while it is compared: it is forgotten then, and nothing is scanned. Its
// page was written through a mapping before its scan and again after, so its fingerprint stays.
TEST(LiveGuardLoop, ScansAFileFoundToDifferAtItsCloseUnlessItIsReportedGoneMeanwhile) {
  using Change = scanner::LiveGuardChange;
  constexpr std::size_t PageBytes = 4096;
  for (bool gone_meanwhile : {false, true}) {
    TempFolder root;
    // Large enough that the gone report is taken while the comparison runs.
    std::string file = root.write_sparse("image.bin", 64 * 1048576);
    int fd = ::open(file.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    void* mapped = ::mmap(nullptr, PageBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    std::memcpy(mapped, "hello", 5);
    FedLoop loop;
    ASSERT_TRUE(loop.events.send({file}));
    ASSERT_TRUE(loop.log.wait_for_result(file));
    std::memcpy(mapped, Threat.data(), Threat.size());
    ASSERT_EQ(::msync(mapped, PageBytes, MS_SYNC), 0);
    ASSERT_EQ(::munmap(mapped, PageBytes), 0);
    ASSERT_EQ(::close(fd), 0);
    const auto closed_at = Clock::now();
    ASSERT_TRUE(loop.events.send({file, Change::ClosedAfterWriting}));
    if (gone_meanwhile) {
      ASSERT_TRUE(loop.events.send({file, Change::Gone}));
      std::string marker = root.write("marker.txt", "marker");
      ASSERT_TRUE(loop.events.send({marker}));
      expect_scans_of_only(loop, {marker}, {});
      EXPECT_EQ(EventLog::count(loop.log.items(), file), 1);
    } else {
      EXPECT_TRUE(loop.log.recorder->wait_for(
          [&](const Events& seen) { return EventLog::count(seen, file) == 2; }));
      ASSERT_TRUE(loop.stop());
      Events seen = loop.log.items();
      EXPECT_GE(seen.back().at - closed_at, scanner::LiveGuardSettleTime);
      EXPECT_EQ(verdicts_of(seen, file), (std::vector<bool>{true, false}));
    }
  }
}

// A close of a scanned file with nothing written, taken while the file is there, whose
// comparison then finds the path leading nowhere, its folder moved away meanwhile: the file is
// forgotten, as one reported removed, and nothing is scanned. A large file's comparison ahead
// of it holds it back until the folder has gone.
TEST(LiveGuardLoop, ForgetsAFileWhoseComparisonFindsItGone) {
  using Change = scanner::LiveGuardChange;
  TempFolder root;
  const std::string large = root.write_sparse("large.img", LargeFileBytes);
  root.make_folder("moving");
  const std::string file = root.write("moving/file.txt", "contents");
  FedLoop loop;
  for (const auto& path : {large, file}) {
    ASSERT_TRUE(loop.events.send({path}));
    ASSERT_TRUE(loop.log.wait_for_result(path));
  }
  const std::uint64_t read_before = bytes_read_by_process();
  for (const auto& path : {large, file}) {
    ASSERT_TRUE(loop.events.send({path, Change::ClosedAfterWriting}));
  }
  ASSERT_TRUE(wait_until_read(read_before, file_access::MaxHeadBytes + 1048576));
  std::filesystem::rename(root / "moving", root / "moved");
  ASSERT_TRUE(wait_until_read(read_before, LargeFileBytes));
  const std::string marker = root.write("marker.txt", "marker");
  ASSERT_TRUE(loop.events.send({marker}));
  expect_scans_of_only(loop, {marker}, {});
  EXPECT_EQ(EventLog::count(loop.log.items(), file), 1);
  EXPECT_EQ(loop.seen_files().scanned_hash(file), std::nullopt);
  EXPECT_TRUE(loop.seen_files().scanned_hash(large));
}

// Files that come and go through a long watch leave no memory behind: the worker remembers no
// more files than remain, however many came and went.
TEST(LiveGuardLoop, RemembersNoMoreFilesThanRemainHoweverManyCameAndWent) {
  constexpr int Rounds = 4;
  constexpr std::size_t FilesPerRound = 100;
  TempFolder root;
  FedLoop loop;
  std::vector<std::string> previous;
  for (int round = 0; round < Rounds; ++round) {
    std::vector<std::string> arrived;
    for (std::size_t i = 0; i < FilesPerRound; ++i) {
      std::string name = "round" + std::to_string(round) + "_" + std::to_string(i) + ".txt";
      arrived.push_back(root.write(name, name));
      ASSERT_TRUE(loop.events.send({arrived.back()}));
    }
    for (const auto& path : previous) {
      std::filesystem::remove(path);
      ASSERT_TRUE(loop.events.send({path, scanner::LiveGuardChange::Gone}));
    }
    // The gone reports were taken before these scans, which settle after them.
    for (const auto& path : arrived) ASSERT_TRUE(loop.log.wait_for_result(path)) << path;
    previous = std::move(arrived);
  }
  ASSERT_TRUE(loop.stop());
  EXPECT_EQ(loop.seen_files().size(), FilesPerRound);
}

TEST(LiveGuardLoop, EndsOnAStopMessageOrAClosedChannel) {
  enum class Ending { StopMessage, StopChannelClosed, EventChannelClosed };
  for (Ending ending :
       {Ending::StopMessage, Ending::StopChannelClosed, Ending::EventChannelClosed}) {
    auto events = std::make_optional(platform::make_channel<scanner::LiveGuardEvent>());
    auto stops = std::make_optional(platform::make_channel<scanner::StopMessage>());
    LoopRun run(std::move(events->second), std::move(stops->second), {});
    EXPECT_FALSE(run.ended_within(std::chrono::seconds(0)));
    if (ending == Ending::StopMessage) stops->first.send({});
    if (ending == Ending::StopChannelClosed) stops.reset();
    if (ending == Ending::EventChannelClosed) events.reset();
    EXPECT_TRUE(run.ended_within(5s)) << static_cast<int>(ending);
  }
}

// A harmless file arriving after a dangerous one whose name differs only in a byte that is not
// UTF-8 is announced and judged under a path of its own.
TEST_F(LiveGuard, GivesNamesThatDifferOnlyInBytesThatAreNotUtf8PathsOfTheirOwn) {
  start_watch();
  struct Arrival {
    std::string name;
    std::string contents;
    std::string shown;
  };
  const Arrival arrivals[] = {{"y\xff.exe", DangerousScript, watched + "/y\\xFF.exe"},
                              {"y\xfe.exe", "plain notes", watched + "/y\\xFE.exe"}};
  for (const auto& arrival : arrivals) {
    root.write("watched/" + arrival.name, arrival.contents);
    ASSERT_TRUE(log.wait_for_result(arrival.shown)) << arrival.shown;
  }
  Events seen = log.items();
  expect_one_pair_each(seen, {arrivals[0].shown, arrivals[1].shown});
  for (const auto& [name, contents, shown] : arrivals) {
    auto result = std::ranges::find_if(
        seen, [&](auto& e) { return e.path == shown && e.event == "auto-scan-result"; });
    ASSERT_NE(result, seen.end()) << shown;
    EXPECT_EQ(result->payload, to_compact_json(scanner::AutoScanEvent{
                                   shown, scanner::analyse_file(watched + "/" + name)}));
    EXPECT_EQ(nlohmann::json::parse(result->payload)["safe"], contents != DangerousScript);
  }
}

// The folder that a blank start replies for a Downloads folder whose name is not UTF-8 is
// watched again when that reply is given back, and its files are reported under it.
TEST_F(LiveGuard, StartsAgainOnTheFolderTextItReplied) {
  root.make_folder("home/D\xff");
  root.write("home/.config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/D\xff\"\n");
  const std::string shown = root / "home/D\\xFF";
  auto first = scanner::start_folder_watch("", log.emitter());
  ASSERT_EQ(first, shown);
  ASSERT_TRUE(scanner::stop_folder_watch());
  EXPECT_EQ(scanner::start_folder_watch(*first, log.emitter()), shown);
  EXPECT_EQ(scanner::folder_watch_status(), shown);
  root.write("home/D\xff/arrived.txt", "arrived");
  EXPECT_TRUE(log.wait_for_result(shown + "/arrived.txt"));
}

}  // namespace
