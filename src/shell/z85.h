// Z85, the text encoding of ZeroMQ RFC 32: each group of four bytes, read as a big-endian
// 32-bit number, becomes five base-85 digits, most significant first.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace shell {

// The input's length must be a multiple of four.
std::string z85_encode(std::span<const std::uint8_t> bytes);

}  // namespace shell
