// The opener: URLs in the scope and paths opened with the desktop's default handlers.
#pragma once

namespace shell {

struct ShellState;

// Requests of the page for a new window go to the system's handler, within the scope.
void attach_new_window_handler(ShellState& shell);

}  // namespace shell
