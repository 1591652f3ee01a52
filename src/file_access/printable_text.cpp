#include "file_access/printable_text.h"

#include <cstring>

namespace file_access {
namespace {

unsigned char printable_lower(unsigned char byte) {
  unsigned char printable = static_cast<unsigned char>(byte - 32) < 95 ? byte : ' ';
  unsigned char capital = static_cast<unsigned char>(printable - 'A') < 26 ? 32 : 0;
  return printable | capital;
}

// Sixteen bytes at once (SSE2 or the machine's equivalent, through the compiler's vector
// extension): file contents defeat branch prediction, and the plain byte loop is not vectorised
// at the default optimisation level.
typedef unsigned char Bytes16 __attribute__((vector_size(16)));

Bytes16 printable_lower_16(Bytes16 bytes) {
  const Bytes16 blanks = Bytes16{} + ' ';
  Bytes16 printable = (bytes - 32) < 95 ? bytes : blanks;
  Bytes16 capital = (printable - 'A') < 26 ? blanks : Bytes16{};
  return printable | capital;
}

// From `in` to `out`, which may be the same bytes.
void write_printable(const char* in, char* out, std::size_t size) {
  std::size_t i = 0;
  for (; i + sizeof(Bytes16) <= size; i += sizeof(Bytes16)) {
    Bytes16 block;
    std::memcpy(&block, in + i, sizeof block);
    block = printable_lower_16(block);
    std::memcpy(out + i, &block, sizeof block);
  }
  for (; i < size; ++i)
    out[i] = static_cast<char>(printable_lower(static_cast<unsigned char>(in[i])));
}

}  // namespace

void make_printable(std::string& bytes) {
  write_printable(bytes.data(), bytes.data(), bytes.size());
}

void printable_text_into(std::string_view bytes, std::string& text) {
  // The size asked for, not the one handed to the callback: this library hands the capacity.
  text.resize_and_overwrite(bytes.size(), [&](char* out, std::size_t) {
    write_printable(bytes.data(), out, bytes.size());
    return bytes.size();
  });
}

std::string printable_text(std::string_view bytes) {
  std::string text;
  printable_text_into(bytes, text);
  return text;
}

}  // namespace file_access
