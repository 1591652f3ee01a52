// The text view of file contents that the marker searches run over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace file_access {

// The text view: same length, bytes outside 32..126 become spaces, A-Z become a-z.
std::string printable_text(std::string_view bytes);

// printable_text into `text`, whose storage is reused.
void printable_text_into(std::string_view bytes, std::string& text);

// printable_text of `size` bytes from `in` to `out`, which may be the same bytes. Inline, so
// that a caller's loop over the same bytes can take it in.
inline void write_printable_text(const char* in, char* out, std::size_t size) {
  // Sixteen bytes at once (SSE2 or the machine's equivalent, through the compiler's vector
  // extension): file contents defeat branch prediction.
  typedef unsigned char Bytes16 __attribute__((vector_size(16)));
  const Bytes16 blanks = Bytes16{} + ' ';
  std::size_t i = 0;
  for (; i + sizeof(Bytes16) <= size; i += sizeof(Bytes16)) {
    Bytes16 block;
    std::memcpy(&block, in + i, sizeof block);
    Bytes16 printable = (block - 32) < 95 ? block : blanks;
    Bytes16 capital = (printable - 'A') < 26 ? blanks : Bytes16{};
    block = printable | capital;
    std::memcpy(out + i, &block, sizeof block);
  }
  for (; i < size; ++i) {
    unsigned char byte = static_cast<unsigned char>(in[i]);
    unsigned char printable = static_cast<unsigned char>(byte - 32) < 95 ? byte : ' ';
    unsigned char capital = static_cast<unsigned char>(printable - 'A') < 26 ? 32 : 0;
    out[i] = static_cast<char>(printable | capital);
  }
}

// The byte values of plain text: tab, line feed, carriage return and the printable ASCII
// characters, 98 in all.
inline constexpr std::size_t TextByteValues = 98;

// Whether any of `size` bytes from `bytes` is not a byte of plain text.
inline bool holds_non_text(const char* bytes, std::size_t size) {
  typedef unsigned char Bytes16 __attribute__((vector_size(16)));
  std::size_t i = 0;
  for (; i + sizeof(Bytes16) <= size; i += sizeof(Bytes16)) {
    Bytes16 block;
    std::memcpy(&block, bytes + i, sizeof block);
    auto text = ((block - 32) < 95) | (block == '\t') | (block == '\n') | (block == '\r');
    std::uint64_t halves[2];
    std::memcpy(halves, &text, sizeof halves);
    if ((halves[0] & halves[1]) != ~std::uint64_t{0}) return true;
  }
  for (; i < size; ++i) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (static_cast<unsigned char>(byte - 32) >= 95 && byte != '\t' && byte != '\n' && byte != '\r')
      return true;
  }
  return false;
}

}  // namespace file_access
