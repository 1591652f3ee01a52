// A scratch home for a window's programs: besides ScratchHome's HOME, data, config and TMPDIR,
// the cache and state folders point into it, and XDG_RUNTIME_DIR is a private folder inside it,
// so that GTK, WebKit and dconf write nothing into the home of whoever runs the window. Removed
// again at the end, when the variables are put back as they were.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/scratch_home.h"

class WindowHome : public ScratchHome {
 public:
  WindowHome() {
    for (const char* folder : {"tmp", "config", "data", "cache", "state"}) {
      std::filesystem::create_directories(path(folder));
    }
    // The runtime folder must belong to the user alone, or its users refuse it.
    if (::mkdir(path("runtime").c_str(), 0700) != 0) {
      throw std::runtime_error("cannot make " + path("runtime"));
    }
    environment_.set("XDG_CACHE_HOME", path("cache"));
    environment_.set("XDG_STATE_HOME", path("state"));
    environment_.set("XDG_RUNTIME_DIR", path("runtime"));
  }

 private:
  ScopedEnvironment environment_;  // restored before ScratchHome's, as it was set after them
};
