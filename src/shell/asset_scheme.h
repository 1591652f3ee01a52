// The page's own scheme: assets from the table, and IPC requests on its IPC path.
#pragma once

namespace shell {

struct ShellState;

void register_page_scheme(ShellState& shell);

}  // namespace shell
