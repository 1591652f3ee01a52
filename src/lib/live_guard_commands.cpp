#include "lib/commands.h"

// Placeholders until the work of these commands is built.
namespace commands {

void start_folder_watch(InvokeRequest& request) {
  reply_rejection(request, "The command start_folder_watch is not available in this build yet.");
}

void stop_folder_watch(InvokeRequest& request) {
  reply_rejection(request, "The command stop_folder_watch is not available in this build yet.");
}

void folder_watch_status(InvokeRequest& request) {
  reply_rejection(request, "The command folder_watch_status is not available in this build yet.");
}

}  // namespace commands
