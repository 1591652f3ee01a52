/*
 * Turns GTK drag-and-drop signals on the web view into page events for file drags, keeping the
 * state of each drag in the shell's DragDrop record. Motion starts a drag and asks for the URI
 * list. The data handler reports enter once the paths arrive, and reports drop when a drop was
 * flagged. Leave is put off to an idle callback, so that a motion or drop arriving right after it
 * can cancel it. Drags that offer no URI list are left to the web view.
 */
#include "shell/drag_drop.h"

#include "ipc/json_writer.h"
#include "platform/path_names.h"
#include "shell/shell_state.h"

namespace shell {

namespace {

constexpr const char* UriListTarget = "text/uri-list";

// True only when the drag offers a text/uri-list target. Every handler checks this first, so any
// other drag makes them return FALSE or do nothing.
bool carries_files(GdkDragContext* context) {
  GdkAtom uri_list = gdk_atom_intern_static_string(UriListTarget);
  for (GList* target = gdk_drag_context_list_targets(context); target != nullptr;
       target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list) return true;
  }
  return false;
}

void write_position(JsonWriter& json, gint x, gint y) {
  json.key("position");
  json.begin_object();
  json.key("x");
  json.integer(x);
  json.key("y");
  json.integer(y);
  json.end_object();
}

// A null paths leaves the "paths" key out, which is the form used for over. Given paths and the
// point 10,20, it writes {"paths":[...],"position":{"x":10,"y":20}}, each path passed through
// path_text.
std::string payload(const std::vector<std::string>* paths, gint x, gint y) {
  JsonWriter json;
  json.begin_object();
  if (paths != nullptr) {
    json.key("paths");
    json.begin_array();
    for (const std::string& path : *paths) json.string(platform::path_text(path));
    json.end_array();
  }
  write_position(json, x, y);
  json.end_object();
  return json.take();
}

void emit(ShellState& shell, std::string_view kind, const std::string& payload_json) {
  shell.events.deliver(shell.web_view, "quorvane://drag-" + std::string(kind), payload_json);
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                   gpointer data) {
  if (!carries_files(context)) return FALSE;  // the page's own drags stay the web view's
  auto& shell = *static_cast<ShellState*>(data);
  // A motion after a leave means the pointer came back before the idle callback ran. The pending
  // leave is removed, so the page sees no leave for it.
  if (shell.drag.pending_leave != 0) {
    g_source_remove(shell.drag.pending_leave);
    shell.drag.pending_leave = 0;
  }
  if (!shell.drag.inside) {
    // Replaces the whole record, so entered, dropped and pending_leave all start cleared for the
    // new drag.
    shell.drag = DragDrop{.inside = true};
    // The paths arrive with the data; "enter" is reported then.
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(UriListTarget), time);
  }
  // Over is sent only once enter has been reported, so the page never receives over before enter.
  if (shell.drag.entered) emit(shell, "over", payload(nullptr, x, y));
  // Answering with a copy status and returning TRUE takes the motion over from the web view.
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

// GTK sends a leave just before a drop: the leave is reported only when no drop follows.
void on_leave(GtkWidget*, GdkDragContext* context, guint, gpointer data) {
  if (!carries_files(context)) return;
  auto& shell = *static_cast<ShellState*>(data);
  // Ignores a leave when no drag is active or when a leave is already scheduled, so there is at
  // most one idle source for each drag.
  if (!shell.drag.inside || shell.drag.pending_leave != 0) return;
  // The source id is kept so that a motion or a drop can remove it before it fires.
  shell.drag.pending_leave = g_idle_add(
      [](gpointer state) -> gboolean {
        auto& s = *static_cast<ShellState*>(state);
        // Resetting the record also zeroes pending_leave, which is correct here because returning
        // G_SOURCE_REMOVE ends the source.
        s.drag = DragDrop{};
        emit(s, "leave", "null");
        return G_SOURCE_REMOVE;
      },
      &shell);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                 gpointer data) {
  if (!carries_files(context)) return FALSE;
  auto& shell = *static_cast<ShellState*>(data);
  if (shell.drag.pending_leave != 0) {
    g_source_remove(shell.drag.pending_leave);
    shell.drag.pending_leave = 0;
  }
  // Only a flag here: the drop event itself is emitted by the data handler once the URI list
  // arrives.
  shell.drag.dropped = true;
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(UriListTarget), time);
  return TRUE;
}

void on_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                      GtkSelectionData* selection, guint, guint time, gpointer data) {
  if (!carries_files(context)) return;
  auto& shell = *static_cast<ShellState*>(data);
  // Stops other handlers of this signal from also acting on the data.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> uris;
  if (gchar** list = gtk_selection_data_get_uris(selection)) {
    for (gchar** uri = list; *uri != nullptr; ++uri) uris.emplace_back(*uri);
    g_strfreev(list);
  }
  // Data asked for on entering may come after the drop has been answered.
  if (!shell.drag.inside) return;
  std::vector<std::string> paths = paths_from_uris(uris);
  // If the data asked for on motion has not come back yet, the drop's data reports enter first, so
  // the page still sees enter before drop.
  if (!shell.drag.entered) {
    shell.drag.entered = true;
    emit(shell, "enter", payload(&paths, x, y));
  }
  if (!shell.drag.dropped) return;
  emit(shell, "drop", payload(&paths, x, y));
  // Reports the drop as successful without asking the source to delete anything, then clears the
  // state for the next drag.
  gtk_drag_finish(context, TRUE, FALSE, time);
  shell.drag = DragDrop{};
}

}  // namespace

std::vector<std::string> paths_from_uris(const std::vector<std::string>& uris) {
  std::vector<std::string> paths;
  for (const std::string& uri : uris) {
    char* host = nullptr;
    char* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
    // A file on another host is no path of this machine.
    if (path != nullptr && (host == nullptr || g_strcmp0(host, "localhost") == 0)) {
      paths.emplace_back(path);
    }
    g_free(path);
    g_free(host);
  }
  return paths;
}

// Each handler is given a pointer to shell, so the shell state must outlive these signal
// connections.
void attach_drag_drop(ShellState& shell) {
  GtkWidget* view = GTK_WIDGET(shell.web_view);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), &shell);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), &shell);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), &shell);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data_received), &shell);
}

}  // namespace shell
