// The section table of a Windows program (PE/COFF), read only from bytes already in memory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace scanner {

struct SectionInfo {
  std::string name;
  bool executable = false;
  bool writable = false;
  bool operator==(const SectionInfo&) const = default;
};

struct PeStructure {
  bool usable = false;                // the "PE" signature lies where e_lfanew points
  std::vector<SectionInfo> sections;  // the headers that lie wholly inside the bytes
};

// Every offset is checked against `head` before it is read.
PeStructure read_pe_structure(std::string_view head);

}  // namespace scanner
