// The shell's own scripts, injected into every page of the asset scheme at document start.
#pragma once

#include <string>
#include <string_view>

namespace shell {

inline constexpr std::string_view PageScheme = "quorvane";
inline constexpr std::string_view PageOrigin = "quorvane://localhost";
inline constexpr std::string_view IpcPath = "/ipc";
inline constexpr std::string_view MessageHandlerName = "quorvane";

// The bridge: window.__QUORVANE__ with invoke(cmd, args), listen(event, handler) and
// unlisten(event, id), carrying the invoke key.
std::string bridge_script(std::string_view invoke_key);

// The opener's link handler: links that open outside the page go to the system's handler.
std::string link_handler_script();

}  // namespace shell
