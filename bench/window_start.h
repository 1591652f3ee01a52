// Starting a window program and waiting for its first paint, for the window figures. Needs
// an X display (run under xvfb-run).
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <string>

namespace bench {

inline constexpr const char* OurWindowTitle = "Quorvane - AI-Powered Protection";
inline constexpr const char* BareWindowTitle = "Bare WebKitGTK";

struct StartedWindow {
  pid_t pid = -1;
  double seconds_to_first_paint;  // NaN when it never painted within 30 s
};

// Spawns the program and waits until its window with the title shows the heading's ink.
StartedWindow start_window(Display* display, const std::string& program, const std::string& title);
// Ends the program (its web processes follow it).
void stop_window(const StartedWindow& window);

}  // namespace bench
