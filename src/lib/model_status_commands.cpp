#include "lib/commands.h"

// Placeholders until the work of these commands is built.
namespace commands {

void deepfake_model_status(InvokeRequest& request) {
  reply_rejection(request, "The command deepfake_model_status is not available in this build yet.");
}

}  // namespace commands
