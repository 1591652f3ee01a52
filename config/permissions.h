// What the page of the window `main` may ask of the shell: the plugin commands granted by its
// permission sets, and the addresses the opener may open.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

struct PermissionSet {
  std::string_view name;
  std::span<const std::string_view> commands;
  std::span<const std::string_view> url_scope;  // glob patterns, '*' matching any text
};

struct ResolvedPermissions {
  std::vector<std::string> allowed_commands;
  std::vector<std::string> url_scope;
};

// The sets granted to the window `main`, for pages served from the asset table only.
std::span<const PermissionSet> main_window_permission_sets();

ResolvedPermissions resolve_permissions(std::span<const PermissionSet> sets);

bool command_allowed(const ResolvedPermissions& permissions, std::string_view command);

// True when the URL matches a pattern of the opener's scope; the scheme is compared without
// regard to case, as URL schemes are.
bool url_in_scope(const ResolvedPermissions& permissions, std::string_view url);
