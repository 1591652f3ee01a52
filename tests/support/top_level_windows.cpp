/*
 * Lists the root window's direct children that carry a _NET_WM_NAME title of type UTF8_STRING,
 * with the title and whether each is mapped and viewable, and asks a window to close by sending it
 * WM_DELETE_WINDOW. Xlib errors are silenced for the whole listing, and XSync runs before the
 * earlier handler returns so that late errors still reach the silent one. The overloads without a
 * display open their own connection to $DISPLAY and close it again.
 */
#include "support/top_level_windows.h"

#include <X11/Xlib.h>

namespace platform {

std::vector<TopLevelWindow> top_level_windows(Display* display) {
  // A window can close between the listing and the reading: its errors are no failure here.
  XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  std::vector<TopLevelWindow> windows;
  // Only the root's direct children are read, not their descendants.
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      Atom type;
      int format;
      unsigned long items, after;
      unsigned char* data = nullptr;
      // At most 1024 32-bit units (4096 bytes) of the title are read. A window without the
      // property yields no data and is skipped.
      if (XGetWindowProperty(display, children[i], net_wm_name, 0, 1024, False, utf8, &type,
                             &format, &items, &after, &data) != Success ||
          data == nullptr) {
        continue;
      }
      XWindowAttributes attributes;
      bool viewable = XGetWindowAttributes(display, children[i], &attributes) &&
                      attributes.map_state == IsViewable;
      // For an 8-bit property such as UTF8_STRING, items counts bytes.
      windows.push_back({children[i], std::string(reinterpret_cast<char*>(data), items), viewable});
      XFree(data);
    }
  }
  if (children != nullptr) XFree(children);
  // Waits until the server has answered every request above, so their errors arrive while the
  // silent handler is still installed.
  XSync(display, False);
  XSetErrorHandler(previous);
  return windows;
}

std::vector<TopLevelWindow> top_level_windows() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return {};
  std::vector<TopLevelWindow> windows = top_level_windows(display);
  XCloseDisplay(display);
  return windows;
}

void request_close(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  // Format 32 makes data.l carry the protocol atom and the timestamp as longs.
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  // Closing the connection flushes the queued event, so it is sent before the function returns.
  XCloseDisplay(display);
}

}  // namespace platform
