#include "lib/commands.h"

// Placeholders until the work of these commands is built.
namespace commands {

void scan_file(InvokeRequest& request) {
  reply_rejection(request, "The command scan_file is not available in this build yet.");
}

}  // namespace commands
