// Folder scans against the cost of hashing the same files, with the files in the page cache:
// 200 files of about 1 MiB against SHA-256 on as many threads as the machine has cores, and
// 200 files of 1 KiB against one sha256sum process, where the per-file system calls dominate.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench.h"
#include "platform/child_process.h"
#include "platform/known_folders.h"
#include "platform/random_bytes.h"
#include "platform/sha256.h"
#include "platform/unique_fd.h"
#include "sample_files.h"
#include "scanner/folder_scan.h"

namespace {

constexpr int FileCount = 200;

// One of each kind of file a Downloads folder holds, in turn: text, script, document,
// program, random data.
std::string file_contents(int index, std::size_t size, std::string& name) {
  std::string data(size, '\0');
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

// A scratch folder for FileCount mixed files, removed again with the object.
class BenchFolder {
 public:
  BenchFolder() {
    path_ = platform::join_path(platform::temporary_folder(), "quorvane-bench-XXXXXX");
    if (::mkdtemp(path_.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = std::filesystem::canonical(path_).string();
  }
  ~BenchFolder() { std::filesystem::remove_all(path_); }
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;

  const std::string& path() const { return path_; }
  const std::vector<std::string>& files() const { return files_; }

  // Writes the files, each of `size` bytes.
  Result<void> fill(std::size_t size) {
    for (int i = 0; i < FileCount; ++i) {
      std::string name;
      const std::string data = file_contents(i, size, name);
      files_.push_back(platform::join_path(path_, name));
      if (auto written = bench::write_sample_file(files_.back(), data); !written) return written;
    }
    return {};
  }

  void scan() const {
    auto result = scanner::scan_folder_core(path_);
    if (result.files_checked != FileCount) throw std::runtime_error("the scan missed files");
    bench::keep(result);
  }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

std::string sha256_of_file(const std::string& path, std::vector<char>& buffer) {
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.is_open()) throw std::runtime_error("cannot open " + path);
  platform::Sha256 hash;
  for (;;) {
    ssize_t count = ::read(fd.get(), buffer.data(), buffer.size());
    if (count < 0) throw std::runtime_error("cannot read " + path);
    if (count == 0) return platform::hex_lower(hash.finish());
    hash.update(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
  }
}

// Every file hashed once, the files shared out over one thread per core.
void hash_on_every_core(const std::vector<std::string>& files) {
  std::atomic<std::size_t> next{0};
  auto hash_files = [&] {
    std::vector<char> buffer(1 << 18);
    for (std::size_t i = next++; i < files.size(); i = next++)
      bench::keep(sha256_of_file(files[i], buffer));
  };
  std::vector<std::jthread> threads;
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < cores; ++i) threads.emplace_back(hash_files);
}

void run_sha256sum(const std::vector<std::string>& files) {
  auto child = platform::ChildProcess::start("/usr/bin/sha256sum", files);
  if (!child) throw std::runtime_error(child.error());
  auto output = child->collect();
  if (!output || output->exit_code != 0) throw std::runtime_error("sha256sum failed");
  bench::keep(output->standard_output);
}

// A scan takes a few milliseconds (a few dozen for the large files): each side's measurement
// in a round is the mean of enough runs in a row to last a quarter of a second, about ten
// scans of the large files on eight cores and three on two.
constexpr double RoundSeconds = 0.25;

// Our scan of a folder of FileCount files of `size` bytes against `reference` over its files.
Result<double> scan_over(std::size_t size,
                         const std::function<void(const std::vector<std::string>&)>& reference) {
  BenchFolder folder;
  if (auto filled = folder.fill(size); !filled) return Failure(filled.error());
  return bench::compare_seconds([&] { folder.scan(); }, [&] { reference(folder.files()); }, 7,
                                RoundSeconds)
      .ratio;
}

bench::Registration parallel_figure("scan_folder_200_vs_parallel_sha256", 1.3,
                                    [] { return scan_over(1 << 20, hash_on_every_core); });

bench::Registration small_files_figure("scan_folder_200_small_vs_sha256sum", 1.5,
                                       [] { return scan_over(1024, run_sha256sum); });

}  // namespace
