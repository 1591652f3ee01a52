// Taking the inference library out of its release archive.
#pragma once

#include <string_view>

#include "platform/path_walk.h"
#include "platform/read_only_file.h"
#include "platform/result.h"

namespace ml {

// The library's entry: the first regular file whose full name ends with this.
inline constexpr std::string_view RuntimeLibraryEntrySuffix = "/libonnxruntime.so.1.21.0";
inline constexpr std::size_t ExtractionPieceBytes = 8192;

bool is_runtime_library_entry(std::string_view name, bool is_regular_file);

// Writes the first library entry of the open archive, which is the file `archive_name` of the
// folder held open, to the file `library_name` of that folder. On success the archive file is
// deleted (a failure to delete it is ignored); on failure it stays.
Result<void> extract_runtime_library(const platform::HeldFolder& folder,
                                     const platform::ReadOnlyFile& archive,
                                     std::string_view archive_name, std::string_view library_name);

}  // namespace ml
