// The text view of file contents that the marker searches run over.
#pragma once

#include <string>
#include <string_view>

namespace file_access {

// The text view: same length, bytes outside 32..126 become spaces, A-Z become a-z.
std::string printable_text(std::string_view bytes);

// printable_text over the bytes themselves, for a caller that no longer needs them.
void make_printable(std::string& bytes);

// printable_text into `text`, whose storage is reused.
void printable_text_into(std::string_view bytes, std::string& text);

}  // namespace file_access
