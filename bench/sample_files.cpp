// Sample files written whole, flushed and closed, or removed again.
#include "sample_files.h"

#include "platform/output_file.h"

namespace bench {
namespace {

Result<void> write_whole(platform::OutputFile& file, std::string_view contents) {
  if (auto written = file.write(contents); !written) return written;
  if (auto synced = file.sync(); !synced) return synced;
  return file.close();
}

Failure cannot_write(const std::string& path, const std::string& reason) {
  return Failure("cannot write the sample file " + path + ": " + reason);
}

}  // namespace

Result<void> write_sample_file(const std::string& path, std::string_view contents) {
  auto file = platform::OutputFile::create(path);
  if (!file) return cannot_write(path, file.error());
  if (auto written = write_whole(*file, contents); !written) {
    // Part of a sample measures nothing, and a large part would fill the folder for the next
    // figure.
    (void)platform::delete_file(path);
    return cannot_write(path, written.error());
  }
  return {};
}

}  // namespace bench
