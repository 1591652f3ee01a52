// Temporary folders, files and environment for the scanner tests; nothing touches the user's
// own files.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_folder.h"

// A script the file analysis judges unsafe, on every route.
inline const std::string DangerousScript =
    "mimikatz; delete shadows; createremotethread; shellcode";

// A stand-in for the Defender scanner: a shell script at ProgramFiles/Windows Defender/
// MpCmdRun.exe under a temporary ProgramFiles; the other two locations are switched off.
class StandInDefender {
 public:
  explicit StandInDefender(std::string_view script_body) {
    environment_.set("ProgramFiles", folder_ / "Program Files");
    environment_.unset("ProgramData");
    environment_.set("ProgramFiles(x86)", folder_ / "absent");
    scanner_ = install(folder_, "Program Files/Windows Defender/MpCmdRun.exe", script_body);
  }

  // A script printing `output` exactly, as the scanner would.
  static std::string printing(std::string_view output) {
    std::string body = "printf '%s' '";
    for (char c : output) body += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return body + "'\n";
  }

  static std::string install(const TempFolder& folder, std::string_view relative,
                             std::string_view script_body) {
    std::string path = folder.write(relative, "#!/bin/sh\n" + std::string(script_body));
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }

  const TempFolder& folder() const { return folder_; }
  const std::string& scanner_path() const { return scanner_; }

 private:
  TempFolder folder_;
  ScopedEnvironment environment_;
  std::string scanner_;
};

// No scanner in any of the three locations.
class NoDefender {
 public:
  NoDefender() {
    environment_.set("ProgramFiles", folder_ / "none");
    environment_.unset("ProgramData");
    environment_.set("ProgramFiles(x86)", folder_ / "none");
  }

 private:
  TempFolder folder_;
  ScopedEnvironment environment_;
};

// Builds the head of a Windows program: DOS header, "PE\0\0", a COFF header and section headers.
struct PeSection {
  std::string name;  // up to 8 bytes
  std::uint32_t characteristics = 0;
};

inline constexpr std::uint32_t CodeSection = 0x60000020;      // code, executable, readable
inline constexpr std::uint32_t WritableCode = 0xE0000020;     // and writable
inline constexpr std::uint32_t ResourceSection = 0x40000040;  // initialised data, readable

inline void put_little_endian(std::string& bytes, std::size_t offset, std::uint32_t value,
                              int width) {
  for (int i = 0; i < width; ++i)
    bytes[offset + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
}

inline std::string pe_image(const std::vector<PeSection>& sections, std::size_t total_size = 2048,
                            std::optional<std::uint16_t> section_count = std::nullopt,
                            std::uint16_t optional_header_size = 224) {
  constexpr std::size_t e_lfanew = 128;
  std::string bytes(std::max<std::size_t>(total_size, 64), '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  put_little_endian(bytes, 60, e_lfanew, 4);
  if (bytes.size() < e_lfanew + 24) return bytes;
  bytes.replace(e_lfanew, 4, std::string("PE\0\0", 4));
  put_little_endian(bytes, e_lfanew + 4, 0x14c, 2);  // machine: i386
  put_little_endian(bytes, e_lfanew + 6,
                    section_count.value_or(static_cast<std::uint16_t>(sections.size())), 2);
  put_little_endian(bytes, e_lfanew + 20, optional_header_size, 2);
  std::size_t table = e_lfanew + 24 + optional_header_size;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    std::size_t header = table + 40 * i;
    if (header + 40 > bytes.size()) break;
    bytes.replace(header, std::min<std::size_t>(sections[i].name.size(), 8),
                  sections[i].name.substr(0, 8));
    put_little_endian(bytes, header + 36, sections[i].characteristics, 4);
  }
  return bytes;
}
