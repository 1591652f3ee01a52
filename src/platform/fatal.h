// The end of a start-up that cannot go on: the message on standard error, then abort.
#pragma once

#include <string_view>

namespace platform {

[[noreturn]] void fatal(std::string_view message);

}  // namespace platform
