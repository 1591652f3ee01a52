#include "lib/commands.h"

// Placeholders until the work of these commands is built.
namespace commands {

void analyze_deepfake(InvokeRequest& request) {
  reply_rejection(request, "The command analyze_deepfake is not available in this build yet.");
}

}  // namespace commands
