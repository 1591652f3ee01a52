#include "ml/file_digest.h"

#include <memory>
#include <span>
#include <string_view>

#include "platform/sha256.h"

namespace ml {

Result<std::string> sha256_file_hex(platform::ReadOnlyFile& file) {
  // The classifier is hundreds of MiB: one buffer for the whole file keeps memory flat.
  auto buffer = std::make_unique<char[]>(DigestChunkBytes);
  platform::Sha256 digest;
  for (;;) {
    auto got = file.read(std::span<char>(buffer.get(), DigestChunkBytes));
    if (!got) return Failure("Read failed: " + got.error());
    if (*got == 0) break;
    digest.update(std::string_view(buffer.get(), *got));
  }
  return platform::hex_lower(digest.finish());
}

}  // namespace ml
