#include "lib/build_sources.h"
#include "lib/commands.h"
#include "ml/deepfake_check.h"
#include "platform/path_names.h"

namespace commands {

void analyze_deepfake(InvokeRequest& request) {
  auto path = text_argument(request, "path");
  if (!path) return reply_rejection(request, path.error());
  reply_record(request, ml::analyze_deepfake(platform::path_from_text(*path),
                                             this_build_model_expectation()));
}

}  // namespace commands
