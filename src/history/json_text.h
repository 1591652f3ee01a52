// What the data files accept as their one JSON value, and how large they may be.
#pragma once

#include <cstdint>
#include <string_view>

namespace history {

// history.json holds at most 500 small entries and prefs.json one flag: a file larger than
// this was not written by the program and is not read.
inline constexpr std::uint64_t MaxDataFileBytes = 64 * 1024 * 1024;

// Texts the JSON reader would accept although they hold no valid value: it skips a leading
// UTF-8 byte-order mark, which is no JSON white space, and takes a NUL byte for the end of
// the input, so whatever follows one would go unread. A NUL byte is never part of a JSON text
// (inside a string it would have to be escaped).
bool json_reader_would_misread(std::string_view text);

// Whether arrays and objects nest more than `max_depth` levels deep anywhere in the text;
// brackets inside strings do not count. Linear in the text, and settled before any value is
// built from it.
bool nests_deeper_than(std::string_view json_text, int max_depth);

}  // namespace history
