// The statistics reply: fixed figures and whether the photo classifier is ready.
#pragma once

#include <cstdint>
#include <string>

#include "ipc/json_writer.h"

namespace history {

// Keys in alphabetical order, as the reply writes them.
struct ScanStats {
  std::string detection_engine;
  std::uint64_t files_scanned = 0;
  bool models_loaded = false;
  bool scheduled_scan_active = false;
  std::uint64_t threats_detected = 0;
  std::string version;
};

void write_json(JsonWriter& writer, const ScanStats& stats);

// The caller passes whether the classifier is installed and verified, and the program's version.
ScanStats get_stats(bool models_loaded, std::string_view version);

}  // namespace history
