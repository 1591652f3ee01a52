// Downloading one URL into a file: written under a temporary name, then renamed into place,
// so that the target never holds a partly downloaded body.
#pragma once

#include <string>
#include <string_view>

#include "platform/http_client.h"
#include "platform/path_walk.h"
#include "platform/result.h"

namespace ml {

inline constexpr std::size_t DownloadWriteBufferBytes = 8192;

// The target with its extension replaced by "part" ("ort_archive.tmp" -> "ort_archive.part");
// a name without an extension, or whose only dot leads it, gets ".part" appended.
std::string download_temp_path(std::string_view target);

// One GET of the URL into the file `target` of the folder held open, where the temporary file is
// written and renamed too. A failure while writing leaves the temporary file with the bytes
// written so far.
Result<void> download_to_file(std::string_view url, const platform::HeldFolder& folder,
                              std::string_view target,
                              const platform::HttpClientOptions& http = {});

}  // namespace ml
