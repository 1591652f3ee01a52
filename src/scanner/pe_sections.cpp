#include "scanner/pe_sections.h"

#include <cstdint>
#include <optional>

#include "platform/unicode.h"

namespace scanner {
namespace {

constexpr std::uint64_t DosHeaderBytes = 64;
constexpr std::uint64_t LfanewOffset = 60;
constexpr std::uint64_t FileHeaderEnd = 24;  // signature (4) + COFF file header (20)
constexpr std::uint64_t SectionHeaderBytes = 40;
constexpr std::uint32_t ExecutableSection = 0x20000000;
constexpr std::uint32_t WritableSection = 0x80000000;

// `Length` bytes of the untrusted head that are known to be there: the only way to read the
// structure. Getting a window checks at run time that all its bytes lie inside the head; every
// field read from it is checked at compile time to lie inside the window.
template <std::uint64_t Length>
class CheckedBytes {
 public:
  static std::optional<CheckedBytes> at(std::string_view head, std::uint64_t offset) {
    if (offset > head.size() || head.size() - offset < Length) return std::nullopt;
    return CheckedBytes(head.data() + offset);
  }

  template <std::uint64_t Offset, std::uint64_t Width>
  std::uint32_t little_endian() const {
    static_assert(Width <= 4 && Offset + Width <= Length, "field outside the checked bytes");
    std::uint32_t value = 0;
    for (std::uint64_t i = Width; i-- > 0;)
      value = (value << 8) | static_cast<unsigned char>(data_[Offset + i]);
    return value;
  }

  template <std::uint64_t Offset, std::uint64_t Width>
  std::string_view bytes() const {
    static_assert(Offset + Width <= Length, "field outside the checked bytes");
    return {data_ + Offset, Width};
  }

 private:
  explicit CheckedBytes(const char* data) : data_(data) {}
  const char* data_;
};

std::string section_name(std::string_view raw) {
  std::string name = platform::valid_utf8(raw);
  while (!name.empty() && name.back() == '\0') name.pop_back();
  return std::string(platform::trim_white_space(name));
}

}  // namespace

PeStructure read_pe_structure(std::string_view head) {
  PeStructure structure;
  auto dos_header = CheckedBytes<DosHeaderBytes>::at(head, 0);
  if (!dos_header) return structure;
  // 64-bit arithmetic: e_lfanew is untrusted and up to 2^32 - 1.
  const std::uint64_t e = dos_header->little_endian<LfanewOffset, 4>();
  auto file_header = CheckedBytes<FileHeaderEnd>::at(head, e);
  if (!file_header || file_header->bytes<0, 2>() != "PE") return structure;
  structure.usable = true;
  const std::uint64_t section_count = file_header->little_endian<6, 2>();
  const std::uint64_t optional_header_size = file_header->little_endian<20, 2>();
  const std::uint64_t table = e + FileHeaderEnd + optional_header_size;
  for (std::uint64_t i = 0; i < section_count; ++i) {
    auto section = CheckedBytes<SectionHeaderBytes>::at(head, table + SectionHeaderBytes * i);
    if (!section) break;
    const std::uint32_t characteristics = section->little_endian<36, 4>();
    structure.sections.push_back({section_name(section->bytes<0, 8>()),
                                  (characteristics & ExecutableSection) != 0,
                                  (characteristics & WritableSection) != 0});
  }
  return structure;
}

}  // namespace scanner
