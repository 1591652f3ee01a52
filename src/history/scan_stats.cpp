/*
 * Fills the statistics reply. get_stats sets the engine name, the classifier flag and the version,
 * and leaves both counts at 0 and the scheduled flag false. write_json writes all six fields.
 */
#include "history/scan_stats.h"

namespace history {

void write_json(JsonWriter& writer, const ScanStats& stats) {
  writer.begin_object();
  // The key order here must stay alphabetical to match the struct's stated order.
  writer.key("detection_engine").string(stats.detection_engine);
  writer.key("files_scanned").unsigned_integer(stats.files_scanned);
  writer.key("models_loaded").boolean(stats.models_loaded);
  writer.key("scheduled_scan_active").boolean(stats.scheduled_scan_active);
  writer.key("threats_detected").unsigned_integer(stats.threats_detected);
  writer.key("version").string(stats.version);
  writer.end_object();
}

ScanStats get_stats(bool models_loaded, std::string_view version) {
  ScanStats stats;
  stats.detection_engine = "static-heuristic-v3 + on-demand-ViT";
  stats.models_loaded = models_loaded;
  stats.version = std::string(version);
  return stats;
}

}  // namespace history
