/*
 * Opens the default X display, walks the root window's direct children and collects each one's
 * UTF-8 _NET_WM_NAME title into a set; if no display can be opened, the set comes back empty.
 */
#include "x11_windows.h"

#include <X11/Xlib.h>

// The titles of the display's top-level windows, as the window manager would read them.
std::set<std::string> top_level_window_titles() {
  std::set<std::string> titles;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return titles;
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
  Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  for (unsigned i = 0; i < count; ++i) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    // The length of 1024 is counted in 32-bit units, so up to 4096 bytes of a title are read; the
    // string is built from the item count, not from a terminating zero.
    if (XGetWindowProperty(display, children[i], net_wm_name, 0, 1024, False, utf8, &type, &format,
                           &items, &after, &data) == Success &&
        data != nullptr) {
      titles.emplace(reinterpret_cast<char*>(data), items);
      XFree(data);
    }
  }
  if (children != nullptr) XFree(children);
  XCloseDisplay(display);
  return titles;
}
