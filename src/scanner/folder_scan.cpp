#include "scanner/folder_scan.h"

#include "file_access/path_policy.h"
#include "platform/files.h"
#include "platform/path_names.h"
#include "platform/unicode.h"
#include "scanner/analysis_pool.h"
#include "scanner/default_folders.h"

namespace scanner {
namespace {

// WalkSkipDirectories, tested on a sub-folder's own name.
bool is_skipped_directory(std::string_view name) {
  std::string lowered = platform::to_lower(name);
  return lowered.starts_with('.') || lowered == "system volume information" ||
         lowered == "$recycle.bin";
}

FolderScanResult scan_not_started(std::string_view folder, std::string error) {
  FolderScanResult result;
  result.folder = std::string(folder);
  result.error = std::move(error);
  return result;
}

// One level of the walk: the folder's entries, listed once, and the next one to handle.
struct WalkLevel {
  std::vector<platform::FolderEntry> entries;
  std::size_t next = 0;
};

}  // namespace

void write_json(JsonWriter& writer, const FolderScanResult& result) {
  writer.begin_object();
  writer.key("folder").string(result.folder);
  writer.key("files_checked").unsigned_integer(result.files_checked);
  writer.key("dangerous_files").string_array(result.dangerous_files);
  writer.key("results").begin_array();
  for (const auto& file : result.results) write_json(writer, file);
  writer.end_array();
  writer.key("error").optional_string(result.error);
  writer.end_object();
}

void walk_folder(std::string_view folder, std::vector<FileScanResult>& results,
                 std::vector<std::string>& dangerous_files, std::uint32_t& files_checked) {
  // An explicit stack in place of recursion, so that a deeply nested tree cannot exhaust the
  // thread's stack; entering a sub-folder as soon as it is met keeps the pre-order.
  std::vector<WalkLevel> stack;
  // The walk goes on while the files it has found are analysed on every core; the verdicts are
  // taken in walk order, so the record is the one a walk analysing each file in turn gives.
  AnalysisPool analyses;
  std::vector<std::string> path_texts;
  auto enter = [&](std::string_view path) {
    if (files_checked >= MaxWalkFiles) return;
    auto entries = platform::list_folder(path);
    if (entries) stack.push_back({std::move(*entries)});
  };
  enter(folder);
  while (!stack.empty()) {
    WalkLevel& level = stack.back();
    if (level.next == level.entries.size() || files_checked >= MaxWalkFiles) {
      stack.pop_back();
      continue;
    }
    const platform::FolderEntry entry = std::move(level.entries[level.next++]);
    auto info = platform::entry_info(entry.path);
    if (!info) continue;
    switch (info->kind) {
      case platform::FileKind::Link:
        break;  // never followed, so the walk cannot loop
      case platform::FileKind::Folder:
        if (!is_skipped_directory(entry.name)) enter(entry.path);
        break;
      case platform::FileKind::Other:
        break;  // FIFOs, sockets and devices: opening a FIFO would block the scan
      case platform::FileKind::Regular: {
        if (info->size > MaxWalkFileSize) break;
        path_texts.push_back(platform::path_text(entry.path));
        analyses.add(path_texts.back());
        ++files_checked;
        break;
      }
    }
  }
  std::vector<FileScanResult> verdicts = analyses.finish();
  for (std::size_t i = 0; i < verdicts.size(); ++i) {
    if (!verdicts[i].safe && !verdicts[i].error) dangerous_files.push_back(path_texts[i]);
    results.push_back(std::move(verdicts[i]));
  }
}

FolderScanResult scan_folder_core(std::string_view folder) {
  auto canonical = file_access::validate_scan_path(folder);
  if (!canonical) return scan_not_started(folder, canonical.error());
  if (!platform::is_existing_folder(*canonical))
    return scan_not_started(folder, "Not a directory.");
  FolderScanResult result;
  result.folder = std::string(folder);
  walk_folder(*canonical, result.results, result.dangerous_files, result.files_checked);
  return result;
}

FolderScanResult quick_scan_downloads() {
  auto chosen = first_existing_default_folder();
  if (!chosen) {
    return scan_not_started("", "Could not find a Downloads or Documents folder on this device.");
  }
  return scan_folder_core(platform::path_text(*chosen));
}

}  // namespace scanner
