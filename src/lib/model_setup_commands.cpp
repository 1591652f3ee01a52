#include "lib/commands.h"

// Placeholders until the work of these commands is built.
namespace commands {

void deepfake_model_setup(InvokeRequest& request) {
  reply_rejection(request, "The command deepfake_model_setup is not available in this build yet.");
}

}  // namespace commands
