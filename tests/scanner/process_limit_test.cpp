// Every place the scanner, and what it stands on, starts a thread, run by an account at its
// process limit, where the system refuses the thread: the work is done on the calling thread
// and gives what it gives with threads to spare, or that one request fails with a clear error.
// Nothing ends the program.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <variant>

#include "ipc/json_writer.h"
#include "platform/directory_watcher.h"
#include "platform/files.h"
#include "platform/sha256.h"
#include "platform/side_thread.h"
#include "platform/worker_crew.h"
#include "scanner/contents_comparisons.h"
#include "scanner/defender.h"
#include "scanner/file_analysis.h"
#include "scanner/folder_scan.h"
#include "scanner/live_guard.h"
#include "support/process_limit.h"
#include "support/scan_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// Over HashedHead::ShareAbove, so that its pieces are offered to the crew.
const std::string LargeContents(3 * 1048576 + 17, 'q');

// How a comparison ended, as one line a finding.
std::string findings_text(std::vector<scanner::EndedComparison> findings) {
  std::string text;
  for (const auto& [comparison, finding] : findings) {
    text += (finding == scanner::ComparisonFinding::Gone ? "gone " : "differs ") + comparison.path +
            "\n";
  }
  return text;
}

std::string start_text(const Result<std::string>& started) {
  return (started ? "started " + *started : "failed: " + started.error()) +
         "; status: " + scanner::folder_watch_status().value_or("none");
}

class ProcessLimit : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as an account held to its limit takes root";
    environment.use_home(root.make_folder("home"));
  }

  // What `attempt` answers in a child of an account of its own that may start `further`
  // threads or processes before the system refuses them.
  std::string answer_at_limit(unsigned further, const std::function<std::string()>& attempt) {
    try {
      return answer_as_limited_account({root.path()}, [&] {
        return hold_at_process_limit(further) ? attempt() : std::string("no limit");
      });
    } catch (const std::runtime_error& ended) {
      return ended.what();  // the child ended without answering: aborted, say
    }
  }

  TempFolder root;
  ScopedEnvironment environment;
  NoDefender no_defender;
};

TEST_F(ProcessLimit, EachPlaceThatStartsAThreadDoesTheWorkHereOrFailsThatRequestClearly) {
  const std::string refusal = "Resource temporarily unavailable (os error 11)";
  const std::string large = root.write("large.bin", LargeContents);
  const std::string script = root.write("setup.ps1", DangerousScript);
  const std::string folder = root.make_folder("folder");
  for (const auto& [name, contents] : {std::pair{"notes.txt", std::string("plain notes")},
                                       {"tool.exe", "MZ " + DangerousScript},
                                       {"image.iso", LargeContents}}) {
    root.write("folder/" + std::string(name), contents);
  }
  const std::string same = root.write("same.txt", "same");
  const std::string watched = root.make_folder("watched");

  struct Case {
    std::string place;
    unsigned further;  // threads or processes the account may still start
    std::function<std::string()> attempt;
    std::string answer;  // as with threads to spare, or the one request's failure
  };
  const Case cases[] = {
      {"a side thread refuses to start, as the system does", 0,
       [] {
         try {
           platform::SideThread side([] {});
         } catch (const std::system_error& refused) {
           return "refused: " + platform::os_error_text(refused.code().value());
         }
         return std::string("started");
       },
       "refused: " + refusal},
      {"the crew takes no job it has no thread for", 0,
       [] {
         platform::WorkerCrew crew(2);
         return std::string(crew.offer([] {}) ? "taken" : "left to the caller");
       },
       "left to the caller"},
      {"the crew's help with a large head", 0,
       [&] { return to_compact_json(scanner::analyse_file(large)); },
       to_compact_json(scanner::analyse_file(large))},
      {"a folder scan's analyses on the crew", 0,
       [&] { return to_compact_json(scanner::scan_folder_core(folder)); },
       to_compact_json(scanner::scan_folder_core(folder))},
      {"the contents comparisons, left to the caller", 0,
       [&] {
         scanner::ContentsComparisons comparisons;
         std::vector<scanner::EndedComparison> here;
         const std::atomic<bool> never_given_up{false};
         for (const auto& [path, scanned] : {std::pair{same, std::string("same")},
                                             {large, std::string("other")},
                                             {root / "gone.txt", std::string("gone")}}) {
           const scanner::ContentsComparison asked{path, platform::sha256_hex(scanned),
                                                   Clock::now()};
           if (comparisons.ask(asked)) return "queued " + path;
           if (auto finding = scanner::compare_with_last_scan(asked, never_given_up)) {
             here.push_back({asked, *finding});
           }
         }
         return findings_text(comparisons.take_findings()) + "here:\n" + findings_text(here);
       },
       "here:\ndiffers " + large + "\ngone " + root / "gone.txt" + "\n"},
      {"the directory watcher's thread", 0,
       [] {
         auto watcher = platform::DirectoryWatcher::create([](const platform::WatchReport&) {});
         return watcher ? std::string("created") : watcher.error();
       },
       refusal},
      {"the Live Guard worker", 0,
       [&] { return start_text(scanner::start_folder_watch(watched, {})); },
       "failed: Could not start the Live Guard worker: " + refusal + "; status: none"},
      {"the Live Guard watcher, once the worker has started", 1,
       [&] { return start_text(scanner::start_folder_watch(watched, {})); },
       "failed: Could not start the file watcher: " + refusal + "; status: none"},
      {"the Defender wait, once the scanner has started", 1,
       [&] {
         // Made by the account itself, which may run it.
         StandInDefender defender(StandInDefender::printing("No threats found"));
         auto outcome = scanner::consult_defender(script);
         auto* not_consulted = std::get_if<scanner::DefenderNotConsulted>(&outcome);
         return not_consulted ? not_consulted->reason : std::string("consulted");
       },
       "Defender scan failed: Resource temporarily unavailable"},
  };
  for (const auto& [place, further, attempt, answer] : cases) {
    EXPECT_EQ(answer_at_limit(further, attempt), answer) << place;
  }
}

}  // namespace
