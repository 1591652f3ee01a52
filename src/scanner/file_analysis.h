// The static analysis of one file: name, structure and marker rules, Windows Defender's
// second opinion where it applies, the verdict and the file's SHA-256.
#pragma once

#include <string_view>

#include "scanner/file_scan_result.h"

namespace scanner {

inline constexpr double HighEntropyThreshold = 7.2;         // bits per byte; strictly greater fires
inline constexpr std::uint64_t SmallExecutableSize = 1024;  // strictly smaller fires
inline constexpr int UnsafeScore = 50;

// The file that the path text (platform::path_text) names. Never fails: a refused path or an
// unreadable file gives the record's error form.
FileScanResult analyse_file(std::string_view path);

}  // namespace scanner
