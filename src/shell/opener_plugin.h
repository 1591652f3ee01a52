// The opener: URLs in the scope and paths opened with the desktop's default handlers.
#pragma once

namespace shell {

struct ShellState;

// Links, new windows and navigations that would leave the page go to the system's handler,
// within the opener's scope; the web view stays on its page.
void attach_outside_links(ShellState& shell);

}  // namespace shell
