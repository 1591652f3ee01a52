// A folder scan of 200 files of about 1 MiB must cost at most twice what sha256sum takes to
// hash the same files, both with the files in the page cache.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench.h"
#include "platform/child_process.h"
#include "platform/known_folders.h"
#include "platform/random_bytes.h"
#include "scanner/folder_scan.h"

namespace {

constexpr std::size_t FileSize = 1 << 20;

// One of each kind of file a Downloads folder holds, in turn: text, script, document,
// program, random data.
std::string file_contents(int index, std::string& name) {
  std::string data(FileSize, '\0');
  platform::fill_random({reinterpret_cast<std::uint8_t*>(data.data()), data.size()});
  static const char* const text_line = "The quarterly report lists every invoice twice.\n";
  switch (index % 5) {
    case 0:
      name = "notes" + std::to_string(index) + ".txt";
      for (std::size_t i = 0; i < data.size(); ++i) data[i] = text_line[i % 49];
      break;
    case 1:
      name = "setup" + std::to_string(index) + ".ps1";
      for (std::size_t i = 0; i < data.size(); ++i) data[i] = text_line[i % 49];
      data.replace(0, 32, "Invoke-WebRequest http://x/a.ps1");
      break;
    case 2:
      name = "paper" + std::to_string(index) + ".pdf";
      data.replace(0, 9, "%PDF-1.7\n");
      break;
    case 3:
      name = "tool" + std::to_string(index) + ".exe";
      data.replace(0, 2, "MZ");
      break;
    default:
      name = "blob" + std::to_string(index) + ".bin";
      break;
  }
  return data;
}

bench::Registration folder_scan_figure("scan_folder_200_vs_sha256sum", 2, [] {
  std::string folder = platform::join_path(platform::temporary_folder(), "quorvane-bench-XXXXXX");
  if (::mkdtemp(folder.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  std::vector<std::string> files;
  for (int i = 0; i < 200; ++i) {
    std::string name;
    std::string data = file_contents(i, name);
    files.push_back(platform::join_path(folder, name));
    std::ofstream out(files.back(), std::ios::binary);
    if (!out.write(data.data(), static_cast<std::streamsize>(data.size()))) {
      throw std::runtime_error("cannot write " + files.back());
    }
  }
  double ours = bench::median_seconds(
      [&] {
        auto result = scanner::scan_folder_core(folder);
        if (result.files_checked != 200) throw std::runtime_error("the scan missed files");
        bench::keep(result);
      },
      5);
  double theirs = bench::median_seconds(
      [&] {
        auto child = platform::ChildProcess::start("/usr/bin/sha256sum", files);
        if (!child) throw std::runtime_error(child.error());
        auto output = child->collect();
        if (!output || output->exit_code != 0) throw std::runtime_error("sha256sum failed");
        bench::keep(output->standard_output);
      },
      5);
  std::filesystem::remove_all(folder);
  return ours / theirs;
});

}  // namespace
