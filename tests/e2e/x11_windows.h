// What the X display shows, read as a window manager would: kept apart from the tests,
// whose names the X headers' macros would clash with.
#pragma once

#include <set>
#include <string>

std::set<std::string> top_level_window_titles();
