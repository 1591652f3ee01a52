/*
 * Assembles the application context from the build-time identity, the main window's configuration,
 * a content security policy naming the update hosts, the main window's resolved permissions and
 * the embedded asset table.
 */
#include "config/app_context.h"

#include "config/build_settings.h"
#include "config/content_security_policy.h"

AppContext build_app_context() {
  return AppContext{
      .product_name = identity::product_name,
      .version = identity::semantic_version,
      .description = identity::description,
      .authors = identity::authors,
      .package_name = identity::package_name,
      .identifier = identity::identifier,
      .window = MainWindow,
      .content_security_policy = content_security_policy(build_settings::update_hosts),
      .permissions = resolve_permissions(main_window_permission_sets()),
      .assets = &embedded_assets(),
      .icon_asset = "/favicon.png",
  };
}
