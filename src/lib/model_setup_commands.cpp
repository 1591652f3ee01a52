/*
 * deepfake_model_setup installs the classifier and runtime from this build's sources and replies
 * the resulting status or the failure.
 */
#include "lib/build_sources.h"
#include "lib/commands.h"
#include "lib/model_status_reply.h"
#include "ml/model_installation.h"

namespace commands {

void deepfake_model_setup(InvokeRequest& request) {
  reply_model_status(request,
                     ml::install_model_and_runtime_for_this_process(this_build_install_sources()));
}

}  // namespace commands
