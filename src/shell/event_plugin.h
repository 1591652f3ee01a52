// The shell's event commands: plugin:event|listen, unlisten, emit and emit_to.
#pragma once

#include <string_view>

#include "ipc/invoke_request.h"

namespace shell {

struct ShellState;

inline constexpr std::string_view EventPluginName = "event";

void handle_event_command(ShellState& shell, std::string_view command, InvokeRequest& request);

}  // namespace shell
