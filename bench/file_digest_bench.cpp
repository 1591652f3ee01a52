// Hashing the classifier from disk through one 1 MiB buffer must cost little more than
// hashing the same bytes already in memory.
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "bench.h"
#include "ml/file_digest.h"
#include "platform/known_folders.h"
#include "platform/read_only_file.h"
#include "platform/sha256.h"
#include "sample_files.h"

namespace {

// As the classifier is hashed: opened, then read through to its end.
Result<std::string> digest_of(const std::string& path) {
  auto file = platform::ReadOnlyFile::open(path);
  if (!file) return Failure(file.error());
  return ml::sha256_file_hex(*file);
}

Result<double> file_digest_over_hash() {
  std::string contents(64 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < contents.size(); i += 4096) contents[i] = static_cast<char>(i);
  std::string path =
      platform::join_path(platform::temporary_folder(), "quorvane-bench-digest-XXXXXX");
  int fd = ::mkstemp(path.data());
  if (fd < 0) return Failure("cannot make a file for the classifier's bytes");
  ::close(fd);
  if (auto written = bench::write_sample_file(path, contents); !written) {
    return Failure(written.error());
  }
  const bench::Comparison seconds = bench::compare_seconds(
      [&] { bench::keep(digest_of(path)); }, [&] { bench::keep(platform::sha256_hex(contents)); });
  ::unlink(path.c_str());
  return seconds.ratio;
}

bench::Registration file_digest_figure("file_digest_vs_in_memory_sha256", 1.3,
                                       file_digest_over_hash);

}  // namespace
