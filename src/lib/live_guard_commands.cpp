/*
 * Starts, stops and reports the folder watch. Start hands the application's event emitter to the
 * watcher and replies the returned text. Status replies nothing when no folder is watched, and
 * otherwise replies the folder as text.
 */
#include "lib/commands.h"
#include "scanner/live_guard.h"

namespace commands {

void start_folder_watch(InvokeRequest& request) {
  auto folder = text_argument(request, "folder");
  if (!folder) return reply_rejection(request, folder.error());
  auto watched = scanner::start_folder_watch(*folder, request.app.emit);
  if (!watched) return reply_rejection(request, watched.error());
  reply_text(request, *watched);
}

void stop_folder_watch(InvokeRequest& request) {
  reply_text_or_failure(request, scanner::stop_folder_watch());
}

void folder_watch_status(InvokeRequest& request) {
  auto folder = scanner::folder_watch_status();
  if (!folder) return reply_nothing(request);
  reply_text(request, *folder);
}

}  // namespace commands
