#include "lib/commands.h"

// Placeholders until the work of these commands is built.
namespace commands {

void get_auto_start_live_guard(InvokeRequest& request) {
  reply_rejection(request,
                  "The command get_auto_start_live_guard is not available in this build yet.");
}

void set_auto_start_live_guard(InvokeRequest& request) {
  reply_rejection(request,
                  "The command set_auto_start_live_guard is not available in this build yet.");
}

void get_scan_history(InvokeRequest& request) {
  reply_rejection(request, "The command get_scan_history is not available in this build yet.");
}

void log_scan_event(InvokeRequest& request) {
  reply_rejection(request, "The command log_scan_event is not available in this build yet.");
}

void get_stats(InvokeRequest& request) {
  reply_rejection(request, "The command get_stats is not available in this build yet.");
}

}  // namespace commands
