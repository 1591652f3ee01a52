// Files dragged onto the web view, reported to the page as the events
// "quorvane://drag-enter" {paths, position}, "quorvane://drag-over" {position},
// "quorvane://drag-drop" {paths, position} and "quorvane://drag-leave" null.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

namespace shell {

struct ShellState;

struct DragDrop {
  bool inside = false;
  bool entered = false;  // "enter" is reported, once the paths have arrived
  bool dropped = false;
  guint pending_leave = 0;
};

void attach_drag_drop(ShellState& shell);

// The local paths of a text/uri-list's file: URIs; other URIs are left out.
std::vector<std::string> paths_from_uris(const std::vector<std::string>& uris);

}  // namespace shell
