// The window `main` and its web view, made from the context when the event loop is ready.
#pragma once

#include "platform/result.h"

namespace shell {

struct ShellState;

Result<void> create_main_window(ShellState& shell);

}  // namespace shell
