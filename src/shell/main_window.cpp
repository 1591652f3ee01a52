#include "shell/main_window.h"

#include <cstdio>
#include <string_view>

#include "shell/automation.h"
#include "shell/drag_drop.h"
#include "shell/ipc_bridge.h"
#include "shell/opener_plugin.h"
#include "shell/page_scripts.h"
#include "shell/shell_state.h"

namespace shell {

namespace {

// The application icon: the desktop's theme icon named after the application once it is
// installed, else the one from the page's assets; without either the window has no icon.
void set_default_icon(ShellState& shell) {
  const std::string theme_icon(shell.context.identifier);
  if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), theme_icon.c_str())) {
    gtk_window_set_default_icon_name(theme_icon.c_str());
    return;
  }
  const Asset* asset = find_asset(*shell.context.assets, shell.context.icon_asset);
  if (asset == nullptr) return;
  auto bytes = decompress_asset(*asset);
  if (!bytes) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes->data()), bytes->size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_default_icon(icon);
  }
  g_object_unref(loader);
}

// The page's text follows the desktop's interface font: the family of GTK's font name
// ("Cantarell 11") becomes WebKit's default and sans-serif family.
void use_interface_font(WebKitSettings* settings) {
  char* font_name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-font-name", &font_name, nullptr);
  if (font_name == nullptr) return;
  PangoFontDescription* font = pango_font_description_from_string(font_name);
  const char* family = pango_font_description_get_family(font);
  if (family != nullptr && *family != '\0') {
    webkit_settings_set_default_font_family(settings, family);
    webkit_settings_set_sans_serif_font_family(settings, family);
  }
  pango_font_description_free(font);
  g_free(font_name);
}

// A page left behind takes its listeners and its held requests with it.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto& shell = *static_cast<ShellState*>(data);
  shell.events.clear();
  for (WebKitURISchemeRequest* request : shell.unanswered) g_object_unref(request);
  shell.unanswered.clear();
}

// The page's router knows its one route as "/", which the scheme serves with the page.
std::string page_uri() { return std::string(PageOrigin) + "/"; }

std::string_view ending_of(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was terminated by the API";
  }
  return "ended";
}

// Without its process the window stays blank, so the page is loaded again. Its query tells the
// page that it follows an ended one: a Live Guard watch kept running in this process, and the
// page shows it whatever the auto-start preference says.
void on_web_process_terminated(WebKitWebView* web_view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto& shell = *static_cast<ShellState*>(data);
  if (shell.web_view == nullptr) return;  // the window is closing
  const std::string_view ending = ending_of(reason);
  if (!shell.page_reloads.allow(PageReloads::Clock::now())) {
    std::fprintf(stderr,
                 "quorvane: the page's web process %.*s; it ended %d times within %lld s, so the "
                 "page is not loaded again\n",
                 static_cast<int>(ending.size()), ending.data(), PageReloads::MaxReloads + 1,
                 static_cast<long long>(
                     std::chrono::duration_cast<std::chrono::seconds>(PageReloads::Span).count()));
    return;
  }
  std::fprintf(stderr, "quorvane: the page's web process %.*s; loading the page again\n",
               static_cast<int>(ending.size()), ending.data());
  webkit_web_view_load_uri(web_view, (page_uri() + "?reloaded").c_str());
}

}  // namespace

Result<void> create_main_window(ShellState& shell) {
  const WindowConfig& config = shell.context.window;
  if (find_asset(*shell.context.assets, "/" + std::string(config.page)) == nullptr) {
    return Failure("the asset table has no page " + std::string(config.page));
  }
  set_default_icon(shell);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  for (const std::string& source : shell.page_scripts) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  attach_message_handler(shell, content);

  shell.web_view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", shell.web_context, "user-content-manager", content,
      "is-controlled-by-automation", web_view_controlled_by_automation() ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(shell.web_view);
  use_interface_font(settings);
  // The page's console lines go to the program's standard error.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  g_signal_connect(shell.web_view, "load-changed", G_CALLBACK(on_load_changed), &shell);
  g_signal_connect(shell.web_view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                   &shell);
  attach_outside_links(shell);
  attach_drag_drop(shell);

  GtkWidget* window = gtk_application_window_new(shell.application);
  shell.window = GTK_WINDOW(window);
  gtk_window_set_title(shell.window, std::string(config.title).c_str());
  gtk_window_set_default_size(shell.window, config.width, config.height);
  GdkGeometry minimum{};
  minimum.min_width = config.min_width;
  minimum.min_height = config.min_height;
  gtk_window_set_geometry_hints(shell.window, nullptr, &minimum, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(shell.web_view));
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto& state = *static_cast<ShellState*>(data);
                     state.window = nullptr;
                     state.web_view = nullptr;
                   }),
                   &shell);

  webkit_web_view_load_uri(shell.web_view, page_uri().c_str());
  gtk_widget_show_all(window);
  gtk_window_present(shell.window);
  return {};
}

}  // namespace shell
