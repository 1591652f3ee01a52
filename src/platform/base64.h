// Standard base64 (RFC 4648, with padding): the form of the policy language's script hashes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace platform {

std::string base64(std::span<const std::uint8_t> bytes);

}  // namespace platform
