// The application context: the program's whole configuration, fixed at build time and handed
// once to the shell at start-up.
#pragma once

#include <string>
#include <string_view>

#include "config/asset_table.h"
#include "config/identity.h"
#include "config/permissions.h"
#include "config/window_config.h"

struct AppContext {
  std::string_view product_name;
  identity::SemanticVersion version;
  std::string_view description;
  std::string_view authors;
  std::string_view package_name;
  std::string_view identifier;
  WindowConfig window;
  std::string content_security_policy;
  ResolvedPermissions permissions;  // of the window `main`
  const AssetTable* assets;         // referenced in place
  // Linux executables carry no icon resource: the window icon is this asset of the page.
  std::string_view icon_asset;
};

AppContext build_app_context();

// What start-up runs on the context-building thread.
inline AppContext call_build_app_context() { return build_app_context(); }
