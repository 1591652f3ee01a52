/*
 * Unpacks the inference library from the downloaded runtime archive into the ml folder, then
 * deletes the archive. write_library_entry walks the archive's entries in order. It hands the
 * first regular file whose name ends in RuntimeLibraryEntrySuffix to copy_entry, which streams it
 * in fixed-size pieces into a new file. Any failure returns before the archive is deleted, so the
 * archive stays in the folder.
 */
#include "ml/runtime_extraction.h"

#include <array>

#include "platform/archive_reader.h"
#include "platform/output_file.h"

namespace ml {
namespace {

// Copies the current entry into the file `name` of the folder; the failure texts carry no prefix.
Result<void> copy_entry(platform::ArchiveReader& reader, int folder, std::string_view name) {
  auto file = platform::OutputFile::create_in(folder, name);
  if (!file) return Failure(file.error());
  std::array<char, ExtractionPieceBytes> piece{};
  for (;;) {
    auto count = reader.read(piece);
    if (!count) return Failure(count.error());
    // A read of zero bytes marks the end of the entry.
    if (*count == 0) break;
    if (auto written = file->write(std::string_view(piece.data(), *count)); !written) {
      return written;
    }
  }
  // Closing can fail too, and its result is what the copy returns.
  return file->close();
}

// The reader is open only inside this function, so it is closed before the archive is deleted.
Result<void> write_library_entry(int folder, const platform::ReadOnlyFile& archive,
                                 std::string_view library_name) {
  auto reader = platform::ArchiveReader::open(archive);
  if (!reader) return Failure("Open archive: " + reader.error());
  if (auto directory = reader->read_directory(); !directory) {
    return Failure("Bad zip archive: " + directory.error());
  }
  for (;;) {
    auto entry = reader->next_entry();
    if (!entry) return Failure("Zip entry: " + entry.error());
    // Running out of entries without a match ends the loop with this failure; only the first
    // matching entry is ever copied.
    if (!entry->has_value()) return Failure("onnxruntime library not found in archive");
    if (is_runtime_library_entry((*entry)->name, (*entry)->is_regular_file)) {
      return copy_entry(*reader, folder, library_name);
    }
  }
}

}  // namespace

bool is_runtime_library_entry(std::string_view name, bool is_regular_file) {
  return is_regular_file && name.ends_with(RuntimeLibraryEntrySuffix);
}

Result<void> extract_runtime_library(const platform::HeldFolder& folder,
                                     const platform::ReadOnlyFile& archive,
                                     std::string_view archive_name, std::string_view library_name) {
  if (auto written = write_library_entry(folder.fd.get(), archive, library_name); !written) {
    return written;
  }
  (void)platform::delete_in(folder.fd.get(), archive_name);
  return {};
}

}  // namespace ml
