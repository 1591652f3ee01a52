/*
 * Defines the shared reply of the classifier commands. deepfake_model_status uses it to report the
 * model's status against this build's expected digest and size.
 */
#include "lib/build_sources.h"
#include "lib/commands.h"
#include "lib/model_status_reply.h"

void reply_model_status(InvokeRequest& request, const Result<ml::ModelStatus>& outcome) {
  if (outcome) {
    reply_record(request, *outcome);
  } else {
    reply_rejection(request, outcome.error());
  }
}

namespace commands {

void deepfake_model_status(InvokeRequest& request) {
  reply_model_status(request, ml::model_status(this_build_model_expectation()));
}

}  // namespace commands
