#include "file_access/printable_text.h"

namespace file_access {

void printable_text_into(std::string_view bytes, std::string& text) {
  // The size asked for, not the one handed to the callback: this library hands the capacity.
  text.resize_and_overwrite(bytes.size(), [&](char* out, std::size_t) {
    write_printable_text(bytes.data(), out, bytes.size());
    return bytes.size();
  });
}

std::string printable_text(std::string_view bytes) {
  std::string text;
  printable_text_into(bytes, text);
  return text;
}

}  // namespace file_access
