/*
 * Finds the Defender command-line scanner, runs it on one file and turns its text output into a
 * DefenderOutcome. A detached thread takes over the process, waits for it and sends its output
 * over a channel. The caller waits on the channel for at most the timeout and kills the process by
 * id if no answer arrives. Output is read by keywords, with a detection outranking a clean report;
 * output it cannot place becomes a not-consulted reason.
 */
#include "scanner/defender.h"

#include <array>
#include <system_error>
#include <thread>

#include "platform/channel.h"
#include "platform/child_process.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/known_folders.h"
#include "platform/unicode.h"
#include "scanner/text_search.h"

namespace scanner {
namespace {

constexpr std::string_view ScannerName = "MpCmdRun.exe";
constexpr std::string_view TimeoutReason = "Defender scan timed out after 120s";

using WaitResult = Result<platform::ChildOutput>;

// The variable's value, when it is set and is valid text.
std::optional<std::string> text_variable(const char* name) {
  auto value = platform::environment_variable(name);
  // valid_utf8 returns a repaired copy, so a mismatch means the value was not valid text; it is
  // rejected rather than used repaired, since a repaired value would name another folder.
  if (!value || platform::valid_utf8(*value) != *value) return std::nullopt;
  return value;
}

std::string program_files_scanner(const char* variable, std::string_view fallback) {
  std::string folder = text_variable(variable).value_or(std::string(fallback));
  return folder + "/Windows Defender/" + std::string(ScannerName);
}

bool is_regular_file(const std::string& path) {
  auto info = platform::file_info(path);
  return info && info->kind == platform::FileKind::Regular;
}

// The scanner in the Platform sub-folder whose name is greatest in byte order.
std::optional<std::string> platform_folder_scanner() {
  auto program_data = text_variable("ProgramData");
  if (!program_data) return std::nullopt;
  auto entries = platform::list_folder(*program_data + "/Microsoft/Windows Defender/Platform");
  if (!entries) return std::nullopt;
  std::optional<platform::FolderEntry> best;
  for (const auto& entry : *entries) {
    if (!is_regular_file(platform::join_path(entry.path, ScannerName))) continue;
    // Names compare byte by byte, so of "4.18.9" and "4.18.10" the first wins, as '9' > '1' at
    // their sixth byte.
    if (!best || entry.name > best->name) best = entry;
  }
  if (!best) return std::nullopt;
  return platform::join_path(best->path, ScannerName);
}

std::string threat_name_of(std::string_view text) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = platform::trim_white_space(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::string lower = platform::to_lower(line);
    if (!lower.starts_with("threat name:") && !lower.starts_with("name:")) continue;
    // The name is taken from the original line, not the lowered one, so its case is kept. A label
    // with nothing after it is skipped, and the search goes on to later lines.
    std::string_view name = platform::trim_white_space(line.substr(line.find(':') + 1));
    if (!name.empty()) return std::string(name);
  }
  // When no labelled line gives a name, the detection still stands under this generic name.
  return "Malware";
}

// The wait thread's body: it owns the scanner process and the sending end.
void defender_wait_thread(platform::ChildProcess scanner, platform::Sender<WaitResult> sender) {
  sender.send(scanner.collect());
}

}  // namespace

std::optional<std::string> locate_defender_scanner() {
  // The search order is the ProgramFiles folder, then the Platform folder with the greatest name,
  // then the 32-bit program folder. A variable that is unset or not valid text falls back to the
  // default path.
  std::string first = program_files_scanner("ProgramFiles", "C:\\Program Files");
  if (is_regular_file(first)) return first;
  if (auto in_platform_folder = platform_folder_scanner()) return in_platform_folder;
  std::string third = program_files_scanner("ProgramFiles(x86)", "C:\\Program Files (x86)");
  if (is_regular_file(third)) return third;
  return std::nullopt;
}

DefenderOutcome classify_defender_output(std::string_view standard_output) {
  std::string text = platform::valid_utf8(standard_output);
  std::string lower = platform::to_lower(text);
  // The detection test comes first, so output mentioning both a threat and "no threats found"
  // counts as detected.
  if (contains(lower, "threat found") || contains(lower, "threat detected"))
    return DefenderDetected{threat_name_of(text)};
  if (contains(lower, "no threats found")) return DefenderClean{};
  if (contains(lower, "access is denied") || contains(lower, "access denied"))
    return DefenderNotConsulted{"Defender needs admin rights for this file"};
  if (contains(lower, "another scan") || contains(lower, "scan is already"))
    return DefenderNotConsulted{"another Defender scan is already running"};
  return DefenderNotConsulted{"Defender returned no clear result"};
}

DefenderOutcome consult_defender_within(std::string_view canonical_path,
                                        std::chrono::milliseconds timeout) {
  auto location = locate_defender_scanner();
  if (!location)
    return DefenderNotConsulted{"Windows Defender not found (disabled or replaced by another AV)"};
  auto scanner = platform::ChildProcess::start(
      *location,
      {"-Scan", "-ScanType", "3", "-File", std::string(canonical_path), "-DisableRemediation"});
  if (!scanner) return DefenderNotConsulted{"could not start Defender: " + scanner.error()};
  // The id is taken now because the process object moves into the thread; after that, the id is
  // the only way left to kill it on timeout.
  pid_t scanner_id = scanner->id();
  auto [sender, receiver] = platform::make_channel<WaitResult>();
  try {
    std::thread(defender_wait_thread, std::move(*scanner), std::move(sender)).detach();
  } catch (const std::system_error& error) {
    // The thread never took the process: leaving this scope kills and reaps it.
    return DefenderNotConsulted{std::string("Defender scan failed: ") + error.what()};
  }
  // This failure is only a placeholder; the result is read only after receive_for reports
  // Received.
  WaitResult result = Failure(std::string());
  if (receiver.receive_for(timeout, result) != platform::ReceiveStatus::Received) {
    platform::kill_process(scanner_id);
    return DefenderNotConsulted{std::string(TimeoutReason)};
  }
  // A failure sent by the wait thread is passed on with its own message.
  if (!result) return DefenderNotConsulted{"Defender scan failed: " + result.error()};
  return classify_defender_output(result->standard_output);
}

DefenderOutcome consult_defender(std::string_view canonical_path) {
  return consult_defender_within(canonical_path, DefenderTimeout);
}

}  // namespace scanner
