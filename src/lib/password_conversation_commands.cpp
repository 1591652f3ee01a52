#include "lib/commands.h"

// Placeholders until the work of these commands is built.
namespace commands {

void check_password(InvokeRequest& request) {
  reply_rejection(request, "The command check_password is not available in this build yet.");
}

void generate_password(InvokeRequest& request) {
  reply_rejection(request, "The command generate_password is not available in this build yet.");
}

void check_consistency(InvokeRequest& request) {
  reply_rejection(request, "The command check_consistency is not available in this build yet.");
}

}  // namespace commands
