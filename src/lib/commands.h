// The 19 application commands. Each reads its own arguments from the request, in the order
// the command table gives, runs its work and answers the call exactly once.
#pragma once

#include "ipc/invoke_request.h"

namespace commands {

void scan_file(InvokeRequest& request);
void scan_folder(InvokeRequest& request);
void quick_scan_downloads(InvokeRequest& request);
void check_url(InvokeRequest& request);
void check_message(InvokeRequest& request);
void check_password(InvokeRequest& request);
void generate_password(InvokeRequest& request);
void check_consistency(InvokeRequest& request);
void analyze_deepfake(InvokeRequest& request);
void deepfake_model_status(InvokeRequest& request);
void deepfake_model_setup(InvokeRequest& request);
void start_folder_watch(InvokeRequest& request);
void stop_folder_watch(InvokeRequest& request);
void folder_watch_status(InvokeRequest& request);
void get_auto_start_live_guard(InvokeRequest& request);
void set_auto_start_live_guard(InvokeRequest& request);
void get_scan_history(InvokeRequest& request);
void log_scan_event(InvokeRequest& request);
void get_stats(InvokeRequest& request);

}  // namespace commands
