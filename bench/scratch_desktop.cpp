/*
 * Runs a figure in a fresh folder under the system temporary directory that serves as the
 * process's home, then removes the folder whatever the figure returned.
 */
#include "scratch_desktop.h"

#include <stdlib.h>

#include <filesystem>

namespace bench {

Result<double> measure_in_scratch_desktop(
    const std::function<Result<double>(const std::string& folder)>& figure) {
  std::string folder = (std::filesystem::temp_directory_path() / "quorvane-bench-XXXXXX").string();
  // mkdtemp replaces the six X characters in the string in place.
  if (::mkdtemp(folder.data()) == nullptr) return Failure("cannot make a folder for the sample");
  folder = std::filesystem::canonical(folder).string();
  ::setenv("HOME", folder.c_str(), 1);
  ::setenv("ProgramFiles", (folder + "/none").c_str(), 1);
  ::setenv("ProgramFiles(x86)", (folder + "/none").c_str(), 1);
  ::unsetenv("ProgramData");
  const Result<double> ratio = figure(folder);
  std::filesystem::remove_all(folder);
  return ratio;
}

}  // namespace bench
