// A temporary home for tests that read or write the user's files: HOME and the XDG folders
// point into a fresh folder that is removed again at the end.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

class ScratchHome {
 public:
  ScratchHome() {
    char name[] = "/tmp/quorvane-test-XXXXXX";
    root_ = ::mkdtemp(name);
    ::setenv("HOME", root_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", path("data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", path("config").c_str(), 1);
    ::setenv("TMPDIR", path("tmp").c_str(), 1);
  }
  ~ScratchHome() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;

  const std::string& root() const { return root_; }
  std::string path(std::string_view relative) const { return root_ + "/" + std::string(relative); }

  // Writes a file below the root, creating its folders.
  void write(std::string_view relative, std::string_view contents) const {
    std::filesystem::path file = path(relative);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << contents;
  }

  std::string read(std::string_view relative) const {
    std::ifstream file(path(relative), std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
  }

 private:
  std::string root_;
};
