// Analysing a 5 MiB program must cost little more than one SHA-256 pass over the same bytes:
// the head is read once and its bytes feed the hash.
#include <random>
#include <string>

#include "bench.h"
#include "platform/sha256.h"
#include "sample_files.h"
#include "scanner/file_analysis.h"
#include "scratch_desktop.h"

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

bench::Registration file_analysis_figure("analyse_file_5mib_vs_sha256", 1.2, [] {
  return bench::measure_in_scratch_desktop(analysis_over_hash_in);
});

}  // namespace
