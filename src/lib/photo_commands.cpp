/*
 * analyze_deepfake rejects only a bad path argument. Otherwise it always replies a record, because
 * analysis errors travel inside the result.
 */
#include "lib/build_sources.h"
#include "lib/commands.h"
#include "ml/deepfake_check.h"

namespace commands {

void analyze_deepfake(InvokeRequest& request) {
  auto path = text_argument(request, "path");
  if (!path) return reply_rejection(request, path.error());
  reply_record(request, ml::analyze_deepfake(*path, this_build_model_expectation()));
}

}  // namespace commands
