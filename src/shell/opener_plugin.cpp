#include "shell/opener_plugin.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/files.h"
#include "platform/path_names.h"
#include "shell/automation.h"
#include "shell/page_scripts.h"
#include "shell/shell_state.h"

namespace shell {

namespace {

Result<void> open_in_system_handler(const std::string& uri) {
  if (record_opened_address(uri)) return {};
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    std::string message = error->message;
    g_error_free(error);
    return Failure(message);
  }
  return {};
}

// Every road out of the page ends here: only an address in the opener's scope leaves, and
// never in the program's own web view.
Result<void> open_outside(ShellState& shell, const std::string& uri) {
  if (!url_in_scope(shell.context.permissions, uri)) {
    std::fprintf(stderr, "quorvane: refused to open %s outside the page\n", uri.c_str());
    return Failure("Not allowed to open url " + uri);
  }
  return open_in_system_handler(uri);
}

void open_url(ShellState& shell, InvokeRequest& request) {
  auto url = text_argument(request, "url");
  if (!url) return reply_rejection(request, url.error());
  auto opened = open_outside(shell, *url);
  if (!opened) return reply_rejection(request, opened.error());
  reply_nothing(request);
}

// The file manager's ShowItems selects the item in its folder; without one, the folder opens.
void reveal_item_in_dir(ShellState&, InvokeRequest& request) {
  auto text = text_argument(request, "path");
  if (!text) return reply_rejection(request, text.error());
  const std::string path = platform::path_from_text(*text);
  if (auto info = platform::entry_info(path); !info) return reply_rejection(request, info.error());
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  bool shown = false;
  if (bus != nullptr) {
    const char* uris[] = {uri, nullptr};
    GVariant* result = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    shown = result != nullptr;
    if (result != nullptr) g_variant_unref(result);
    g_object_unref(bus);
  }
  Result<void> outcome{};
  if (!shown) {
    GFile* parent = g_file_get_parent(file);
    char* folder = g_file_get_uri(parent != nullptr ? parent : file);
    outcome = open_in_system_handler(folder);
    g_free(folder);
    if (parent != nullptr) g_object_unref(parent);
  }
  g_free(uri);
  g_object_unref(file);
  if (!outcome) return reply_rejection(request, outcome.error());
  reply_nothing(request);
}

void handle_opener_command(ShellState& shell, std::string_view command, InvokeRequest& request) {
  if (command == "open_url") return open_url(shell, request);
  if (command == "reveal_item_in_dir") return reveal_item_in_dir(shell, request);
  reply_rejection(request, "Command plugin:opener|" + std::string(command) + " not found");
}

std::string target_of(WebKitNavigationAction* action) {
  return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

bool on_page(const std::string& uri) {
  return uri == PageOrigin || uri.starts_with(std::string(PageOrigin) + "/");
}

// window.open: the address goes to the system's handler and the page gets no second web view.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  (void)open_outside(*static_cast<ShellState*>(data), target_of(action));
  return nullptr;
}

// A link or a script that would take the web view elsewhere, or into a new window, hands the
// address to the system's handler instead; the page stays.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  std::string uri = target_of(action);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && on_page(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  (void)open_outside(*static_cast<ShellState*>(data), uri);
  return TRUE;
}

}  // namespace

Plugin opener_plugin() { return Plugin{"opener", link_handler_script(), handle_opener_command}; }

void attach_outside_links(ShellState& shell) {
  g_signal_connect(shell.web_view, "create", G_CALLBACK(on_create), &shell);
  g_signal_connect(shell.web_view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
}

}  // namespace shell
