// The verdict on one file, shared by single-file scans, folder scans and Live Guard.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ipc/json_writer.h"

namespace scanner {

struct FileScanResult {
  bool safe = false;
  std::optional<std::string> threat;  // the first finding when the file is judged unsafe
  std::optional<float> confidence;
  int risk_score = 0;
  std::vector<std::string> findings;
  std::vector<std::string> scanned_types;
  std::optional<std::string> file_hash;
  std::optional<std::string> error;
};

// The error form: the analysis could not be done.
FileScanResult file_scan_error(std::string reason);

// Writes the record's members, in key order, into an object the caller has opened; Live Guard
// writes them after a `path` member of its own.
void write_file_scan_members(JsonWriter& writer, const FileScanResult& result);

// write_file_scan_result: the record as one JSON object.
void write_json(JsonWriter& writer, const FileScanResult& result);

}  // namespace scanner
