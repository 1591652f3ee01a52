/*
 * Looks up, decompresses and types the page's embedded files: lookup is a binary search over the
 * path-sorted table, decompression is one Brotli call into a buffer of the recorded size, and
 * script hashes and MIME types come from linear scans.
 */
#include "config/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

const Asset* find_asset(const AssetTable& table, std::string_view path) {
  auto found = std::ranges::lower_bound(table.assets, path, {}, &Asset::path);
  // lower_bound lands on the first path not less than the key, so a missing key lands on its
  // successor or on the end, and the exact comparison is still needed.
  if (found == table.assets.end() || found->path != path) return nullptr;
  return &*found;
}

Result<std::string> decompress_asset(const Asset& asset) {
  std::string bytes(asset.size, '\0');
  // Goes in as the buffer's capacity and comes out as the count the decoder wrote, which must
  // equal the recorded size.
  std::size_t written = bytes.size();
  BrotliDecoderResult outcome =
      BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &written,
                              reinterpret_cast<std::uint8_t*>(bytes.data()));
  if (outcome != BROTLI_DECODER_RESULT_SUCCESS || written != asset.size) {
    return Failure("the embedded asset " + std::string(asset.path) + " is damaged");
  }
  return bytes;
}

std::span<const std::string_view> inline_script_hashes(const AssetTable& table,
                                                       std::string_view path) {
  for (const AssetScriptHashes& entry : table.inline_script_hashes) {
    if (entry.path == path) return entry.hashes;
  }
  return {};
}

std::string_view mime_type_for(std::string_view path) {
  constexpr std::array<std::pair<std::string_view, std::string_view>, 11> Types{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".jpg", "image/jpeg"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain"},
  }};
  // The first matching suffix wins, so ".jpeg" files and any unlisted extension fall back to
  // octet-stream.
  for (auto [extension, type] : Types) {
    if (path.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}
