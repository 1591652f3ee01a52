// Folder scans: a walk over a folder tree that analyses up to 200 files and gathers their
// verdicts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/json_writer.h"
#include "scanner/file_scan_result.h"

namespace scanner {

constexpr std::uint32_t MaxWalkFiles = 200;            // over the whole tree
constexpr std::uint64_t MaxWalkFileSize = 10'485'760;  // larger files are skipped

struct FolderScanResult {
  std::string folder;
  std::uint32_t files_checked = 0;
  std::vector<std::string> dangerous_files;
  std::vector<FileScanResult> results;  // in the order of analysis
  std::optional<std::string> error;     // set only when the scan did not start
};

void write_json(JsonWriter& writer, const FolderScanResult& result);

// Scans the folder that the path text (platform::path_text) names; the record keeps the text
// as received. Never fails: every problem is in `error`, in a file's own result, or an entry
// left out.
FolderScanResult scan_folder_core(std::string_view folder);

// Depth-first, pre-order, in the folders' listing order; links are never followed, and
// sub-folders of WalkSkipDirectories are not entered. Appends to the three shared values.
void walk_folder(std::string_view folder, std::vector<FileScanResult>& results,
                 std::vector<std::string>& dangerous_files, std::uint32_t& files_checked);

// Scans the first existing default folder.
FolderScanResult quick_scan_downloads();

}  // namespace scanner
