// The sample files the figures measure their work on, written whole or not at all.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace bench {

// Creates the file (or empties it), writes every byte of `contents`, flushes them to the disk
// and closes it, so that no figure measures a sample cut short by a full disk or a file-size
// limit. A sample that could not be written whole is removed again. The failure reads
// "cannot write the sample file PATH: " and the system's reason.
Result<void> write_sample_file(const std::string& path, std::string_view contents);

}  // namespace bench
