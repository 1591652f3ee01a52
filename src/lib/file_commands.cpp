/*
 * Handles scan_file: a missing or invalid path is rejected, and otherwise the analysis record is
 * replied.
 */
#include "lib/commands.h"
#include "scanner/file_analysis.h"

namespace commands {

void scan_file(InvokeRequest& request) {
  auto path = text_argument(request, "path");
  if (!path) return reply_rejection(request, path.error());
  reply_record(request, scanner::analyse_file(*path));
}

}  // namespace commands
