// The top-level windows of an X display with their titles, as a window manager reads them:
// how the end-to-end tests and the start-up benchmark find the application's window.
#pragma once

#include <string>
#include <vector>

struct _XDisplay;

namespace platform {

struct TopLevelWindow {
  unsigned long id;
  std::string title;  // _NET_WM_NAME
  bool viewable;
};

// Windows that vanish while they are read are left out.
std::vector<TopLevelWindow> top_level_windows(_XDisplay* display);
// The same on the display $DISPLAY names; nothing when it cannot be opened.
std::vector<TopLevelWindow> top_level_windows();

// Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
void request_close(unsigned long window);

}  // namespace platform
