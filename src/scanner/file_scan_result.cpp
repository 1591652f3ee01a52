/*
 * Builds the error form of a file verdict and writes a verdict as JSON through a JsonWriter the
 * caller owns. The member writer emits the eight keys in a fixed order without opening or closing
 * anything, so write_json wraps it in one object while other records can embed the same members.
 */
#include "scanner/file_scan_result.h"

namespace scanner {

FileScanResult file_scan_error(std::string reason) {
  FileScanResult result;
  // Every other member keeps its default, so the error form has safe false, score 0, no findings
  // and no hash.
  result.error = std::move(reason);
  return result;
}

void write_file_scan_members(JsonWriter& writer, const FileScanResult& result) {
  writer.key("safe").boolean(result.safe);
  writer.key("threat").optional_string(result.threat);
  writer.key("confidence").optional_float32(result.confidence);
  writer.key("risk_score").integer(result.risk_score);
  writer.key("findings").string_array(result.findings);
  writer.key("scanned_types").string_array(result.scanned_types);
  writer.key("file_hash").optional_string(result.file_hash);
  writer.key("error").optional_string(result.error);
}

void write_json(JsonWriter& writer, const FileScanResult& result) {
  writer.begin_object();
  write_file_scan_members(writer, result);
  writer.end_object();
}

}  // namespace scanner
