#include "scanner/pe_sections.h"

#include <cstdint>

#include "platform/unicode.h"

namespace scanner {
namespace {

constexpr std::uint64_t DosHeaderBytes = 64;
constexpr std::uint64_t LfanewOffset = 60;
constexpr std::uint64_t FileHeaderEnd = 24;  // signature (4) + COFF file header (20)
constexpr std::uint64_t SectionHeaderBytes = 40;
constexpr std::uint32_t ExecutableSection = 0x20000000;
constexpr std::uint32_t WritableSection = 0x80000000;

// Callers have checked that the bytes lie inside `head`.
std::uint32_t little_endian(std::string_view head, std::uint64_t offset, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(head[offset + static_cast<std::uint64_t>(i)]);
  return value;
}

std::string section_name(std::string_view raw) {
  std::string name = platform::valid_utf8(raw);
  while (!name.empty() && name.back() == '\0') name.pop_back();
  return std::string(platform::trim_white_space(name));
}

}  // namespace

PeStructure read_pe_structure(std::string_view head) {
  PeStructure structure;
  // 64-bit arithmetic: e_lfanew is untrusted and up to 2^32 - 1.
  const std::uint64_t size = head.size();
  if (size < DosHeaderBytes) return structure;
  const std::uint64_t e = little_endian(head, LfanewOffset, 4);
  if (e + FileHeaderEnd > size || head[e] != 'P' || head[e + 1] != 'E') return structure;
  structure.usable = true;
  const std::uint64_t section_count = little_endian(head, e + 6, 2);
  const std::uint64_t optional_header_size = little_endian(head, e + 20, 2);
  const std::uint64_t table = e + FileHeaderEnd + optional_header_size;
  for (std::uint64_t i = 0; i < section_count; ++i) {
    const std::uint64_t start = table + SectionHeaderBytes * i;
    if (start + SectionHeaderBytes > size) break;
    const std::uint32_t characteristics = little_endian(head, start + 36, 4);
    structure.sections.push_back({section_name(head.substr(start, 8)),
                                  (characteristics & ExecutableSection) != 0,
                                  (characteristics & WritableSection) != 0});
  }
  return structure;
}

}  // namespace scanner
