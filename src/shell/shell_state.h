// What the shell keeps for the life of the process, shared by its parts. Main thread only, but
// for the command thread, which reads `invoke_handler` and owns `commands`.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/app_builder.h"
#include "shell/command_thread.h"
#include "shell/drag_drop.h"
#include "shell/event_hub.h"
#include "shell/page_reloads.h"

namespace shell {

struct ShellState {
  AppContext context;
  std::string invoke_key;
  std::vector<std::string> page_scripts;
  std::vector<std::string> page_script_hashes;
  std::vector<Plugin> plugins;
  InvokeHandler invoke_handler;

  GtkApplication* application = nullptr;
  WebKitWebContext* web_context = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* web_view = nullptr;
  EventHub events;
  // The one member that other threads touch: what they emitted, until the main loop runs.
  PendingEvents emitted;
  DragDrop drag;
  // Requests refused for a wrong invoke key: held unanswered until the page is left.
  std::vector<WebKitURISchemeRequest*> unanswered;
  CommandThread commands;
  PageReloads page_reloads;
};

// Answers one call: plugin commands after the permission check, the rest by the handler.
void dispatch_call(ShellState& shell, std::string command, nlohmann::json payload,
                   bool payload_is_bytes, InvokeResolver resolver);

// What a command may reach of the application.
AppHandle app_handle(ShellState& shell);

// Runs the work on the GTK main loop, at once when called there; callable from any thread, and
// never run on another thread, even when no loop is running.
void run_on_main_loop(std::function<void()> work);

}  // namespace shell
