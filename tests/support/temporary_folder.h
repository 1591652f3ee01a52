// A folder made for one test and removed with everything in it afterwards, and the user
// environment pointed into it so that no test reaches the real user's files.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorvane-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

inline void write_test_file(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Sets the variables for the life of the object and restores the earlier values after.
class ScopedEnvironment {
 public:
  void set(const std::string& name, const std::string& value) {
    const char* old = ::getenv(name.c_str());
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A home folder inside the test's folder, with the XDG variables pointing into it.
inline void use_test_home(ScopedEnvironment& environment, const TemporaryFolder& root) {
  std::filesystem::create_directories(root / "home/.config");
  std::filesystem::create_directories(root / "home/.local/share");
  environment.set("HOME", root / "home");
  environment.set("XDG_CONFIG_HOME", root / "home/.config");
  environment.set("XDG_DATA_HOME", root / "home/.local/share");
}
