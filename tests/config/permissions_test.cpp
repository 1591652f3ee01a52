/*
 * Checks the resolved permissions of the main window: the exact list of allowed commands and how a
 * command is matched against it, which URL schemes the opener scope accepts, and how several
 * permission sets merge into one list without repeats.
 */
#include "config/permissions.h"

#include <gtest/gtest.h>

#include "config/app_context.h"

namespace {

TEST(Permissions, TheMainWindowMayUseTheEventDialogAndOpenerCommands) {
  ResolvedPermissions permissions = build_app_context().permissions;
  // The list is compared in full and in order, so an added or reordered command fails here.
  EXPECT_EQ(
      permissions.allowed_commands,
      (std::vector<std::string>{"plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit",
                                "plugin:event|emit_to", "plugin:dialog|open", "plugin:dialog|save",
                                "plugin:dialog|message", "plugin:opener|open_url",
                                "plugin:opener|reveal_item_in_dir"}));
  struct Case {
    std::string_view command;
    bool allowed;
  };
  const Case cases[] = {
      {"plugin:opener|open_url", true},  {"plugin:dialog|open", true},
      {"plugin:event|listen", true},     {"plugin:opener|open_path", false},
      {"plugin:shell|execute", false},   {"plugin:opener|open_url ", false},
      {"PLUGIN:opener|open_url", false}, {"", false},
  };
  for (const Case& c : cases) {
    // Matching is exact: a trailing space, a different case or an unlisted command of the same
    // plugin is refused.
    EXPECT_EQ(command_allowed(permissions, c.command), c.allowed) << c.command;
  }
}

TEST(Permissions, TheOpenerScopeTakesMailTelephoneAndWebAddressesOnly) {
  ResolvedPermissions permissions = build_app_context().permissions;
  struct Case {
    std::string_view url;
    bool in_scope;
  };
  const Case cases[] = {
      {"mailto:someone@example.com", true},
      {"tel:+441234567", true},
      {"http://example.com/", true},
      {"https://quorvane-security.com/download", true},
      {"HTTPS://EXAMPLE.COM/", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/", false},
      {"https:example.com", false},
      {"quorvane://localhost/", false},
      {"", false},
  };
  // The scheme is matched without regard to case, and http and https need the "//" that follows
  // the colon. file, javascript, ftp and the app's own scheme are out of scope.
  for (const Case& c : cases) EXPECT_EQ(url_in_scope(permissions, c.url), c.in_scope) << c.url;
}

TEST(Permissions, ResolvingMergesSetsWithoutRepeats) {
  constexpr std::array<std::string_view, 2> first{"plugin:a|x", "plugin:a|y"};
  constexpr std::array<std::string_view, 2> second{"plugin:a|y", "plugin:b|z"};
  constexpr std::array<std::string_view, 1> scope{"https://*"};
  const std::array<PermissionSet, 2> sets{PermissionSet{"one", first, {}},
                                          PermissionSet{"two", second, scope}};
  // Commands keep first-seen order and "plugin:a|y" appears once. The URL scope comes only from
  // set two, since set one has none.
  ResolvedPermissions resolved = resolve_permissions(sets);
  EXPECT_EQ(resolved.allowed_commands,
            (std::vector<std::string>{"plugin:a|x", "plugin:a|y", "plugin:b|z"}));
  EXPECT_EQ(resolved.url_scope, (std::vector<std::string>{"https://*"}));
}

}  // namespace
