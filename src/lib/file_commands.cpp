#include "lib/commands.h"
#include "platform/path_names.h"
#include "scanner/file_analysis.h"

namespace commands {

void scan_file(InvokeRequest& request) {
  auto path = text_argument(request, "path");
  if (!path) return reply_rejection(request, path.error());
  reply_record(request, scanner::analyse_file(platform::path_from_text(*path)));
}

}  // namespace commands
