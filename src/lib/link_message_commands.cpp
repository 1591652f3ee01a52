#include "lib/commands.h"

// Placeholders until the work of these commands is built.
namespace commands {

void check_url(InvokeRequest& request) {
  reply_rejection(request, "The command check_url is not available in this build yet.");
}

void check_message(InvokeRequest& request) {
  reply_rejection(request, "The command check_message is not available in this build yet.");
}

}  // namespace commands
