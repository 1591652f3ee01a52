#include "lib/commands.h"

// Placeholders until the work of these commands is built.
namespace commands {

void scan_folder(InvokeRequest& request) {
  reply_rejection(request, "The command scan_folder is not available in this build yet.");
}

void quick_scan_downloads(InvokeRequest& request) {
  reply_rejection(request, "The command quick_scan_downloads is not available in this build yet.");
}

}  // namespace commands
