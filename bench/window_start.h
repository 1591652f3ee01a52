// Starting a window program and waiting for its first paint, for the window figures. Needs
// an X display (run under xvfb-run).
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/result.h"

namespace bench {

inline constexpr const char* OurWindowTitle = "Quorvane - AI-Powered Protection";
inline constexpr const char* BareWindowTitle = "Bare WebKitGTK";

using DisplayConnection = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

// The display $DISPLAY names; without one, a failure that says how to run the figure.
Result<DisplayConnection> open_display();

struct StartedWindow {
  pid_t pid = -1;
  Result<double> seconds_to_first_paint;  // or why it never painted within 30 s
};

// Spawns the program and waits until its window with the title shows the heading's ink.
StartedWindow start_window(Display* display, const std::string& program, const std::string& title);
// Ends the program, its web and network processes with it, and waits until they are gone, so
// that none of them still writes into the scratch home or takes a processor from the next
// window.
void stop_window(const StartedWindow& window);

// The process and all its descendants, parents before their children.
std::vector<pid_t> process_tree(pid_t root);

}  // namespace bench
