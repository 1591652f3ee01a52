/*
 * Defines the three permission sets granted to the main window and resolves them into one list of
 * allowed commands and one list of URL patterns, which command_allowed and url_in_scope then
 * consult. Commands must match exactly; a URL is matched against the glob patterns after its
 * scheme is lower-cased, and only the opener set has patterns, so only mailto, tel, http and https
 * URLs can be in scope.
 */
#include "config/permissions.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::string_view, 4> EventCommands{
    "plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit", "plugin:event|emit_to"};
constexpr std::array<std::string_view, 3> DialogCommands{"plugin:dialog|open", "plugin:dialog|save",
                                                         "plugin:dialog|message"};
constexpr std::array<std::string_view, 2> OpenerCommands{"plugin:opener|open_url",
                                                         "plugin:opener|reveal_item_in_dir"};
constexpr std::array<std::string_view, 4> OpenerUrlScope{"mailto:*", "tel:*", "http://*",
                                                         "https://*"};

constexpr std::array<PermissionSet, 3> MainWindowSets{
    PermissionSet{"core:default", EventCommands, {}},
    PermissionSet{"dialog:default", DialogCommands, {}},
    PermissionSet{"opener:default", OpenerCommands, OpenerUrlScope},
};

// '*' matches any run of characters, every other character itself.
bool glob_matches(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string with_lower_case_scheme(std::string_view url) {
  std::string text(url);
  std::size_t colon = text.find(':');
  if (colon == std::string::npos) return text;
  for (std::size_t i = 0; i < colon; ++i) {
    if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::span<const PermissionSet> main_window_permission_sets() { return MainWindowSets; }

ResolvedPermissions resolve_permissions(std::span<const PermissionSet> sets) {
  ResolvedPermissions resolved;
  for (const PermissionSet& set : sets) {
    for (std::string_view command : set.commands) {
      // A command granted by several sets is listed once; URL patterns are appended without that
      // check.
      if (!command_allowed(resolved, command)) resolved.allowed_commands.emplace_back(command);
    }
    for (std::string_view pattern : set.url_scope) resolved.url_scope.emplace_back(pattern);
  }
  return resolved;
}

bool command_allowed(const ResolvedPermissions& permissions, std::string_view command) {
  return std::ranges::find(permissions.allowed_commands, command) !=
         permissions.allowed_commands.end();
}

bool url_in_scope(const ResolvedPermissions& permissions, std::string_view url) {
  std::string text = with_lower_case_scheme(url);
  return std::ranges::any_of(permissions.url_scope, [&](const std::string& pattern) {
    return glob_matches(pattern, text);
  });
}
