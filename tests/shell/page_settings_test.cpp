// The page in the asset table was built with the same settings as the window's content
// security policy, so its update check asks only hosts the policy lets it reach.
#include <gtest/gtest.h>

#include "config/app_context.h"
#include "config/asset_table.h"
#include "config/build_settings.h"

namespace {

std::string page_scripts() {
  const AssetTable& table = *build_app_context().assets;
  std::string scripts;
  for (const Asset& asset : table.assets) {
    if (!asset.path.ends_with(".js")) continue;
    auto text = decompress_asset(asset);
    EXPECT_TRUE(text) << asset.path << ": " << text.error();
    if (text) scripts += *text;
  }
  return scripts;
}

TEST(PageSettings, ThePageCarriesThePolicysUpdateHostsAndHomePage) {
  const std::string scripts = page_scripts();
  for (std::string_view host : build_settings::update_hosts) {
    EXPECT_NE(scripts.find(host), std::string::npos) << host;
  }
  EXPECT_NE(scripts.find(build_settings::home_page), std::string::npos);
  EXPECT_NE(scripts.find("/update.json"), std::string::npos);
}

}  // namespace
