/*
 * Exercises the asset table built into the app context: lookup by exact key, decompression back to
 * the files under ui/static, the table's order and keys, hashes of inline scripts, and MIME types
 * by extension. Each test reaches the table through a freshly built context.
 */
#include "config/asset_table.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "config/app_context.h"
#include "config/content_security_policy.h"
#include "platform/files.h"

namespace {

const AssetTable& table() { return *build_app_context().assets; }

TEST(AssetTable, FindsAPathOnlyByItsExactKey) {
  struct Case {
    std::string_view path;
    bool found;
  };
  const Case cases[] = {
      {"/logo.png", true},  {"/favicon.png", true}, {"/index.html", true}, {"logo.png", false},
      {"/LOGO.PNG", false}, {"/Logo.png", false},   {"/logo.png/", false}, {"//logo.png", false},
      {"", false},          {"/", false},           {"/logo", false},
  };
  // Lookup is case-sensitive and needs the leading slash. It does no normalising of doubled or
  // trailing slashes, so "", "/" and "/logo" all miss.
  for (const Case& c : cases) EXPECT_EQ(find_asset(table(), c.path) != nullptr, c.found) << c.path;
}

TEST(AssetTable, DecompressesToThePagesOwnFiles) {
  for (std::string_view name : {"/logo.png", "/favicon.png"}) {
    const Asset* asset = find_asset(table(), name);
    ASSERT_NE(asset, nullptr);
    auto bytes = decompress_asset(*asset);
    ASSERT_TRUE(bytes) << bytes.error();
    auto original = platform::read_whole_file(std::string(QUORVANE_SOURCE_DIR) + "/ui/static" +
                                              std::string(name));
    ASSERT_TRUE(original);
    EXPECT_EQ(*bytes, *original);
    // The stored form may be at most 15 bytes larger than the raw file, which gives room for
    // already-compressed images that barely shrink.
    EXPECT_LT(asset->compressed.size(), asset->size + 16);
  }
}

TEST(AssetTable, KeysAreSortedRootedAndIncludeTheModuleScripts) {
  auto assets = table().assets;
  // The projection &Asset::path checks that the table is ordered by key.
  EXPECT_TRUE(std::ranges::is_sorted(assets, {}, &Asset::path));
  EXPECT_TRUE(std::ranges::all_of(assets, [](const Asset& a) { return a.path.starts_with("/"); }));
  EXPECT_TRUE(std::ranges::any_of(
      assets, [](const Asset& a) { return a.path.starts_with("/_app/immutable/entry/start."); }));
}

TEST(AssetTable, CarriesTheHashOfTheStartUpScriptOfIndexHtmlOnly) {
  auto hashes = inline_script_hashes(table(), "/index.html");
  ASSERT_EQ(hashes.size(), 1u);
  auto html = decompress_asset(*find_asset(table(), "/index.html"));
  ASSERT_TRUE(html);
  std::size_t open = html->find("<script>");
  std::size_t close = html->find("</script>");
  ASSERT_NE(open, std::string::npos);
  // 8 is the length of "<script>", so the substring is the text between the first opening and
  // closing tags. Its hash must equal the one stored for /index.html.
  EXPECT_EQ(hashes[0], script_hash_source(html->substr(open + 8, close - open - 8)));
  for (const Asset& asset : table().assets) {
    if (asset.path != "/index.html") {
      EXPECT_TRUE(inline_script_hashes(table(), asset.path).empty()) << asset.path;
    }
  }
}

TEST(AssetTable, ServesEachKindOfFileWithItsMimeType) {
  struct Case {
    std::string_view path;
    std::string_view type;
  };
  const Case cases[] = {
      {"/index.html", "text/html"},
      {"/_app/immutable/entry/start.HAxgaQpA.js", "text/javascript"},
      {"/_app/immutable/assets/2.DdM4Zs5O.css", "text/css"},
      {"/_app/version.json", "application/json"},
      {"/logo.png", "image/png"},
      {"/data.bin", "application/octet-stream"},
      {"/noextension", "application/octet-stream"},
  };
  // The type follows the final extension, as the multi-dot names show. Unknown or missing
  // extensions fall back to application/octet-stream.
  for (const Case& c : cases) EXPECT_EQ(mime_type_for(c.path), c.type) << c.path;
}

}  // namespace
