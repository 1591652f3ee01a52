// A temporary home for tests that read or write the user's files: HOME and the XDG folders
// point into a fresh folder, which is removed again at the end, when the variables are put
// back as they were.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "support/temp_folder.h"

class ScratchHome {
 public:
  ScratchHome() {
    environment_.set("HOME", root());
    environment_.set("XDG_DATA_HOME", path("data"));
    environment_.set("XDG_CONFIG_HOME", path("config"));
    environment_.set("TMPDIR", path("tmp"));
  }

  const std::string& root() const { return folder_.path(); }
  std::string path(std::string_view relative) const { return folder_ / relative; }

  // Writes a file below the root, creating its folders.
  void write(std::string_view relative, std::string_view contents) const {
    folder_.write(relative, contents);
  }

  std::string read(std::string_view relative) const {
    std::ifstream file(path(relative), std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
  }

 private:
  TempFolder folder_;
  ScopedEnvironment environment_;  // declared last: the variables are restored first
};
