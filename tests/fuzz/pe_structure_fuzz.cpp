// libFuzzer target: the section-table reader over arbitrary heads. libFuzzer hands over a
// buffer of exactly the input's size, so AddressSanitizer sees any read past the head.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scanner/pe_sections.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view head(reinterpret_cast<const char*>(data), size);
  scanner::PeStructure structure = scanner::read_pe_structure(head);
  if (structure.sections.size() * 40 > size) __builtin_trap();
  return 0;
}
