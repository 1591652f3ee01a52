// Taking the inference library out of its release archive.
#pragma once

#include <string_view>

#include "platform/result.h"

namespace ml {

// The library's entry: the first regular file whose full name ends with this.
inline constexpr std::string_view RuntimeLibraryEntrySuffix = "/libonnxruntime.so.1.21.0";
inline constexpr std::size_t ExtractionPieceBytes = 8192;

bool is_runtime_library_entry(std::string_view name, bool is_regular_file);

// Writes the first library entry of the archive to the runtime path. On success the archive
// file is deleted (a failure to delete it is ignored); on failure it stays.
Result<void> extract_runtime_library(std::string_view archive_path, std::string_view runtime_path);

}  // namespace ml
