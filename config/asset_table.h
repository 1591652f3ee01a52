// The page's build output as the executable carries it: one Brotli-compressed entry per file,
// keyed by its path from the page root ("/index.html"), and the hashes of each HTML file's
// inline scripts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.h"

struct Asset {
  std::string_view path;
  std::size_t size;  // decompressed
  std::span<const std::uint8_t> compressed;
};

struct AssetScriptHashes {
  std::string_view path;
  std::span<const std::string_view> hashes;  // 'sha256-...' sources of its inline scripts
};

struct AssetTable {
  std::span<const Asset> assets;  // sorted by path
  std::span<const AssetScriptHashes> inline_script_hashes;
};

// The table compiled into this executable by the build.
const AssetTable& embedded_assets();

// The entry whose key is exactly the path, or null.
const Asset* find_asset(const AssetTable& table, std::string_view path);

Result<std::string> decompress_asset(const Asset& asset);

std::span<const std::string_view> inline_script_hashes(const AssetTable& table,
                                                       std::string_view path);

// The MIME type the page's files are served with, by file name extension.
std::string_view mime_type_for(std::string_view path);
