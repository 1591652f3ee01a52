// The one handler of all application commands.
#pragma once

#include "ipc/invoke_request.h"

// Runs the named command and answers the call; returns true. For a name that is no command
// the request is released unanswered and false is returned: the bridge then answers
// "Command {} not found".
bool handle_invoke(InvokeRequest request);

// The callable the shell installs as its command handler.
inline bool invoke_handler_closure(InvokeRequest request) {
  return handle_invoke(std::move(request));
}
