// Analysing a 5 MiB program must cost little more than one SHA-256 pass over the same bytes:
// the head is read once and its bytes feed the hash.
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <string>

#include "bench.h"
#include "platform/sha256.h"
#include "sample_files.h"
#include "scanner/file_analysis.h"

namespace {

// A program-like file: a DOS stub, then compressed-looking bytes with readable strings in them.
std::string five_mebibyte_program() {
  std::mt19937 generator(5);
  std::string bytes(5 * 1048576, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xff);
  bytes.replace(0, 2, "MZ");
  const std::string text = "This program cannot be run in DOS mode. kernel32.dll GetProcAddress ";
  for (std::size_t at = 4096; at + text.size() < bytes.size(); at += 65536)
    bytes.replace(at, text.size(), text);
  return bytes;
}

// The analysis of the program written into `folder` against a hash of its bytes.
Result<double> analysis_over_hash_in(const std::string& folder) {
  const std::string contents = five_mebibyte_program();
  const std::string path = folder + "/sample.exe";
  if (auto written = bench::write_sample_file(path, contents); !written) {
    return Failure(written.error());
  }
  return bench::compare_seconds([&] { bench::keep(scanner::analyse_file(path)); },
                                [&] { bench::keep(platform::sha256_hex(contents)); })
      .ratio;
}

Result<double> analysis_over_hash() {
  std::string folder = (std::filesystem::temp_directory_path() / "quorvane-bench-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) return Failure("cannot make a folder for the sample");
  folder = std::filesystem::canonical(folder).string();
  // No Windows Defender and a scratch home, as on an ordinary Linux desktop.
  ::setenv("HOME", folder.c_str(), 1);
  ::setenv("ProgramFiles", (folder + "/none").c_str(), 1);
  ::setenv("ProgramFiles(x86)", (folder + "/none").c_str(), 1);
  ::unsetenv("ProgramData");
  const Result<double> ratio = analysis_over_hash_in(folder);
  std::filesystem::remove_all(folder);
  return ratio;
}

bench::Registration file_analysis_figure("analyse_file_5mib_vs_sha256", 1.2, analysis_over_hash);

}  // namespace
