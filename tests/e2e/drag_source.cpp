// quorvane-drag-source X Y [--no-drop] PATH...: a window that drags the files onto the screen
// point (X, Y) with synthetic pointer events, as a file manager would; for the end-to-end
// tests of drag and drop. With --no-drop the pointer passes over the point and comes back
// without releasing there. Exits 0 once the drag has ended.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace {

struct Drag {
  int target_x, target_y;
  bool drop;
  std::vector<std::string> uris;
  int step = 0;
  bool ended = false;
};

constexpr int SourceX = 1000, SourceY = 100, SourceSize = 200;
constexpr int Steps = 20;

void move_to(int x, int y) {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XFlush(display);
}

void press(bool down) {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
  XFlush(display);
}

// One pointer event every 30 ms: press on the source, travel to the target, then release
// there, or travel back and release on the source.
gboolean next_step(gpointer data) {
  auto& drag = *static_cast<Drag*>(data);
  const int start_x = SourceX + SourceSize / 2, start_y = SourceY + SourceSize / 2;
  int s = drag.step++;
  if (s == 0) {
    move_to(start_x, start_y);
  } else if (s == 1) {
    press(true);
  } else if (s <= Steps + 1) {
    int i = s - 1;
    move_to(start_x + (drag.target_x - start_x) * i / Steps,
            start_y + (drag.target_y - start_y) * i / Steps);
  } else if (!drag.drop && s <= 2 * Steps + 1) {
    int i = s - Steps - 1;
    move_to(drag.target_x + (start_x - drag.target_x) * i / Steps,
            drag.target_y + (start_y - drag.target_y) * i / Steps);
  } else {
    press(false);
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint, guint,
                 gpointer data) {
  auto& drag = *static_cast<Drag*>(data);
  std::vector<gchar*> uris;
  for (std::string& uri : drag.uris) uris.push_back(uri.data());
  uris.push_back(nullptr);
  gtk_selection_data_set_uris(selection, uris.data());
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 4) return 2;
  Drag drag{std::stoi(argv[1]), std::stoi(argv[2]), true, {}};
  for (int i = 3; i < argc; ++i) {
    if (std::string(argv[i]) == "--no-drop") {
      drag.drop = false;
      continue;
    }
    gchar* uri = g_filename_to_uri(argv[i], nullptr, nullptr);
    drag.uris.emplace_back(uri);
    g_free(uri);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), SourceSize, SourceSize);
  gtk_window_move(GTK_WINDOW(window), SourceX, SourceY);
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  GtkTargetEntry uri_list{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, &uri_list, 1, GDK_ACTION_COPY);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(on_data_get), &drag);
  g_signal_connect(area, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer data) {
                     static_cast<Drag*>(data)->ended = true;
                     g_timeout_add(
                         200,
                         [](gpointer) -> gboolean {
                           gtk_main_quit();
                           return G_SOURCE_REMOVE;
                         },
                         nullptr);
                   }),
                   &drag);
  gtk_widget_show_all(window);
  g_timeout_add(
      500,
      [](gpointer data) -> gboolean {
        g_timeout_add(30, next_step, data);
        return G_SOURCE_REMOVE;
      },
      &drag);
  g_timeout_add(
      15000,
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  gtk_main();
  return drag.ended ? 0 : 1;
}
