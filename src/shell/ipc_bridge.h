// The back end's side of the bridge: IPC requests to the page's own scheme, and the web
// view's script message handler that the page falls back to.
#pragma once

#include <webkit2/webkit2.h>

namespace shell {

struct ShellState;

// A request for the IPC path of the page scheme: checked, then dispatched.
void handle_ipc_request(ShellState& shell, WebKitURISchemeRequest* request);

// Registers the fallback message handler on the web view's content manager.
void attach_message_handler(ShellState& shell, WebKitUserContentManager* manager);

}  // namespace shell
