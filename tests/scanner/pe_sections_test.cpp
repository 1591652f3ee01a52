/*
 * Tests how `read_pe_structure` reads the sections of an executable's head, and that no head,
 * however damaged, makes it or `analyse_file` crash or read outside the bytes given. Every parse
 * goes through `parse_exactly`, so a sanitizer catches any read past the end. Heads are built with
 * the support helpers and then edited at the offsets the format fixes. Offset 60 holds the header
 * pointer, and four bytes further on sits the section count. The random test runs a fixed
 * sequence, so any failure can be repeated.
 */
#include "scanner/pe_sections.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "platform/sha256.h"
#include "scanner/file_analysis.h"
#include "support/scan_test_support.h"

namespace {

using scanner::PeStructure;
using scanner::read_pe_structure;
using scanner::SectionInfo;

// Parses from a heap block of exactly the head's size, so that a sanitizer sees any read past
// its end.
PeStructure parse_exactly(std::string_view head) {
  // For an empty head this block has length zero, so any read at all is past its end.
  auto block = std::make_unique<char[]>(head.size());
  std::copy(head.begin(), head.end(), block.get());
  return read_pe_structure(std::string_view(block.get(), head.size()));
}

// Takes the bytes by value, so the caller's image stays intact; writes a new four-byte
// little-endian pointer at offset 60, where the parser looks for the "PE" signature.
std::string with_lfanew(std::string bytes, std::uint32_t e_lfanew) {
  put_little_endian(bytes, 60, e_lfanew, 4);
  return bytes;
}

// The shape expected when a count runs past the real headers. First comes one code section named
// ".text", then `empty_ones` entries with an empty name and neither flag, read from the zero bytes
// that follow.
std::vector<SectionInfo> text_and_empty_sections(std::size_t empty_ones) {
  std::vector<SectionInfo> sections = {{".text", true, false}};
  sections.resize(1 + empty_ones, SectionInfo{"", false, false});
  return sections;
}

TEST(ReadPeStructure, ChecksEveryOffsetAgainstTheHead) {
  std::string image = pe_image({{".text", CodeSection}, {"UPX0", WritableCode}});
  // Where the section table starts. The "PE" signature sits at 128, followed by 4 signature bytes,
  // 20 header bytes and a 224-byte optional header; each section header after that is 40 bytes.
  const std::size_t table = 128 + 24 + 224;
  struct Case {
    std::string head;
    bool usable;
    std::vector<SectionInfo> sections;
  };
  // Exactly 152 bytes: the signature and header fit and end at the last byte, with nothing beyond.
  std::string signature_at_end(128 + 24, '\0');
  signature_at_end.replace(0, 2, "MZ");
  signature_at_end.replace(128, 2, "PE");
  put_little_endian(signature_at_end, 60, 128, 4);
  // Worked edges: 0xFFFFFFE8 + 24 is 2^32, which is 0 in 32 bits, and size − 23 puts the end one
  // byte past the head. Both must be refused, not wrapped. A head of table + 79 bytes holds one
  // whole header and 39 bytes of the next, so only ".text" is reported. With the count at 0xFFFF
  // in a 2048-byte head, (2048 − 376) / 40 = 41 whole headers fit: ".text" and 40 empty ones.
  // Trailing NULs are cut from a name, but those inside it are kept, and an eight-byte name is
  // kept whole.
  const Case cases[] = {
      {"", false, {}},
      {"MZ", false, {}},
      {std::string(63, 'M'), false, {}},
      {with_lfanew(image, 0xFFFFFFFF), false, {}},  // would wrap in 32 bits
      {with_lfanew(image, 0xFFFFFFE8), false, {}},
      {with_lfanew(image, static_cast<std::uint32_t>(image.size() - 23)), false, {}},
      {with_lfanew(image, 129), false, {}},  // no "PE" there
      {signature_at_end, true, {}},          // e + 24 == length: usable, nothing more
      {image, true, {{".text", true, false}, {"UPX0", true, true}}},
      {image.substr(0, table + 40), true, {{".text", true, false}}},
      {image.substr(0, table + 79), true, {{".text", true, false}}},
      // A count far above what fits: every header inside the head is read, and no more.
      {pe_image({{".text", CodeSection}}, 2048, 0xFFFF), true,
       text_and_empty_sections((2048 - table) / 40 - 1)},
      {pe_image({{"\xff\xfe.x\t", 0}}), true, {{"\xef\xbf\xbd\xef\xbf\xbd.x", false, false}}},
      {pe_image({{std::string("a\0b\0\0", 5), 0}}), true, {{std::string("a\0b", 3), false, false}}},
      {pe_image({{"abcdefgh", 0}}), true, {{"abcdefgh", false, false}}},
      {pe_image({{".a", 0x80000000}}), true, {{".a", false, true}}},
      {pe_image({{".a", 0x20000000}}), true, {{".a", true, false}}},
  };
  for (const auto& c : cases) {
    // Names the failing case by its head length, since heads are binary and would print
    // unreadably.
    SCOPED_TRACE(testing::Message() << "head of " << c.head.size() << " bytes");
    PeStructure structure = parse_exactly(c.head);
    EXPECT_EQ(structure.usable, c.usable);
    EXPECT_EQ(structure.sections, c.sections);
  }
}

// Random and mutated heads: the parser must neither crash nor read outside the head, and the
// whole analysis must always finish with a verdict.
TEST(UntrustedHeads, NeverCrashTheParserOrTheAnalysis) {
  // A fixed seed, so every run builds the same 4000 heads and a failure can be reproduced.
  std::mt19937 generator(99);
  auto random_byte = [&] { return static_cast<char>(generator() & 0xff); };
  const std::string seeds[] = {
      pe_image({{".text", CodeSection}, {"UPX0", WritableCode}, {".rsrc", ResourceSection}}),
      pe_image({{".text", CodeSection}}, 600, 40, 0),
      std::string("MZ") + std::string(62, '\0'),
  };
  auto mutate = [&](std::string head) {
    int edits = 1 + static_cast<int>(generator() % 8);
    for (int i = 0; i < edits && !head.empty(); ++i) {
      switch (generator() % 4) {
        case 0:
          head[generator() % head.size()] = random_byte();
          break;
        case 1:
          // Cuts the head to any length from 0 up to its full size.
          head.resize(generator() % (head.size() + 1));
          break;
        case 2:
          // Points the header pointer anywhere up to 63 bytes past the end, to exercise the bounds
          // checks.
          put_little_endian(head, 60, generator() % (head.size() + 64), 4);
          break;
        case 3:
          // Offset 134 is the section count (signature at 128 plus 6). It is only rewritten when
          // the head is long enough to hold it.
          if (head.size() >= 160) put_little_endian(head, 128 + 6, generator() & 0xffff, 2);
          break;
      }
      // Keeps every head at least 64 bytes, so the four bytes at offset 60 lie inside it for the
      // next edit.
      if (head.size() < 64) head.resize(64, '\0');
    }
    return head;
  };
  std::vector<std::string> heads;
  // 3000 mutants, cycling through the three seeds in turn.
  for (int i = 0; i < 3000; ++i) heads.push_back(mutate(seeds[static_cast<std::size_t>(i) % 3]));
  for (int i = 0; i < 1000; ++i) {
    // 1000 fully random heads of 0 to 699 bytes. Every even one starts with "MZ", so the parser
    // gets past its first check.
    std::string head(generator() % 700, '\0');
    for (char& c : head) c = random_byte();
    if (head.size() >= 2 && i % 2 == 0) head.replace(0, 2, "MZ");
    heads.push_back(head);
  }
  for (const auto& head : heads) {
    PeStructure structure = parse_exactly(head);
    // Each reported section must come from a whole 40-byte header inside the head. Any more would
    // mean bytes were read from outside it.
    ASSERT_LE(structure.sections.size() * 40, head.size());
  }

  TempFolder home;
  ScopedEnvironment environment;
  environment.use_home(home.path());
  NoDefender none;
  const char* names[] = {"a.exe", "a.jpg", "a.doc", "a.pdf", "a.url", "a.ps1", "a.txt"};
  // Every fourth head, 1000 in all. Because 4 and 7 share no factor, each head is paired with each
  // of the seven file names in turn.
  for (std::size_t i = 0; i < heads.size(); i += 4) {
    std::string path = home.write(names[i % 7], heads[i]);
    scanner::FileScanResult result = scanner::analyse_file(path);
    ASSERT_EQ(result.error, std::nullopt);
    ASSERT_GE(result.risk_score, 0);
    ASSERT_LE(result.risk_score, 100);
    // The hash must match the bytes written, so analysis reads the whole file however broken it
    // is.
    ASSERT_EQ(result.file_hash, platform::sha256_hex(heads[i]));
  }
}

}  // namespace
