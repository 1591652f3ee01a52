// The per-process key every IPC request must carry; it lives only in memory.
#pragma once

#include <string>

namespace shell {

// 16 bytes from the kernel's random source as 20 Z85 characters.
std::string draw_invoke_key();

}  // namespace shell
