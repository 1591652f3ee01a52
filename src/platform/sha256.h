// SHA-256 (OpenSSL), fed in pieces, and its lowercase hexadecimal form.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Copying is deleted and, with a declared destructor, no move is generated, so each object keeps
// its own context.
class Sha256 {
 public:
  Sha256();
  // Defined in the .cpp, where Context is complete, as unique_ptr needs it complete to destroy it.
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::span<const std::uint8_t> bytes);
  void update(std::string_view bytes);
  Sha256Digest finish();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

std::string hex_lower(std::span<const std::uint8_t> bytes);
std::string sha256_hex(std::string_view bytes);

}  // namespace platform
