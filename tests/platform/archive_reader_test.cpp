/*
 * Tests the archive reader on gzip tar, compressed zip and stored zip archives written by a test
 * helper, comparing whole listings. read_all follows the order the reader needs: open the file,
 * read it to its end, open the reader, read the directory, then alternate next_entry and read
 * until no entry is left. Each failure is prefixed with the step that produced it. The failure
 * test can then check both where reading stopped and that a description follows.
 */
#include "platform/archive_reader.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_home.h"
#include "support/test_archive.h"

namespace {

using Kind = TestArchiveEntry::Kind;

// One listed entry with its name, kind and every byte read. Defaulted equality lets a whole
// listing be compared at once.
struct ReadEntry {
  std::string name;
  bool is_regular_file;
  std::string contents;
  bool operator==(const ReadEntry&) const = default;
};

// Every entry with its bytes, read in pieces of the given size; or the first failure. The file is
// first read through to its end, as taking its digest leaves it.
Result<std::vector<ReadEntry>> read_all(const std::string& path, std::size_t piece_bytes) {
  auto file = platform::ReadOnlyFile::open(path);
  if (!file) return Failure("file: " + file.error());
  char buffer[4096];
  // Starting got at 1 enters the loop, which stops at end of file (0) or on a failed read. The
  // offset is left at the end, so the reader has to go back to the start itself.
  for (Result<std::size_t> got = 1; got && *got > 0;) got = file->read(buffer);
  auto reader = platform::ArchiveReader::open(*file);
  if (!reader) return Failure("open: " + reader.error());
  if (auto directory = reader->read_directory(); !directory) {
    return Failure("directory: " + directory.error());
  }
  std::vector<ReadEntry> entries;
  std::string piece(piece_bytes, '\0');
  for (;;) {
    auto entry = reader->next_entry();
    if (!entry) return Failure("entry: " + entry.error());
    // An empty optional marks the end of the archive, which is the only successful return.
    if (!entry->has_value()) return entries;
    ReadEntry read{(*entry)->name, (*entry)->is_regular_file, ""};
    for (;;) {
      auto count = reader->read(piece);
      if (!count) return Failure("read: " + count.error());
      // A zero count ends this entry's bytes, and the next next_entry call moves on.
      if (*count == 0) break;
      // Each read returns at most one piece, even when the entry holds more.
      EXPECT_LE(*count, piece_bytes);
      read.contents.append(piece.data(), *count);
    }
    entries.push_back(std::move(read));
  }
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ArchiveReader, ListsEntriesInArchiveOrderWithTheirKindsAndBytes) {
  const std::string large(50000, 'x');
  const std::vector<TestArchiveEntry> written = {
      {"pkg/", "", Kind::Folder},
      {"pkg/lib/libthing.so", "libthing.so.1", Kind::SymbolicLink},
      {"pkg/lib/libthing.so.1", large},
      {"pkg/README", "read me"},
      {"pkg/empty", ""},
  };
  // Folders and symbolic links come back with is_regular_file false and no bytes. A link's target
  // is not returned as its contents.
  const std::vector<ReadEntry> expected = {
      {"pkg/", false, ""},
      {"pkg/lib/libthing.so", false, ""},
      {"pkg/lib/libthing.so.1", true, large},
      {"pkg/README", true, "read me"},
      {"pkg/empty", true, ""},
  };
  for (auto form : {TestArchiveForm::TarGz, TestArchiveForm::Zip, TestArchiveForm::StoredZip}) {
    SCOPED_TRACE(static_cast<int>(form));
    ScratchHome folder;
    std::string path = folder.root() + "/test.archive";
    write_test_archive(path, form, written);
    // With 8192-byte pieces the 50000-byte file takes seven reads: six full ones and a last one of
    // 848 bytes.
    auto entries = read_all(path, 8192);
    ASSERT_TRUE(entries.has_value()) << entries.error();
    EXPECT_EQ(*entries, expected);
  }
}

TEST(ArchiveReader, FillsTheGapsOfASparseEntryWithZeros) {
  std::string contents(30000, '\0');
  std::fill_n(contents.begin() + 100, 50, 'a');
  std::fill_n(contents.begin() + 20000, 50, 'b');
  ScratchHome folder;
  std::string path = folder.root() + "/sparse.tgz";
  write_test_archive(path, TestArchiveForm::TarGz,
                     {{"pkg/sparse", contents, Kind::File, {{100, 50}, {20000, 50}}}});
  // A 7-byte piece makes reads straddle a hole and data, for example bytes 98 to 104 hold two
  // zeros then five 'a's. An 8192-byte piece crosses whole regions.
  for (std::size_t piece : {std::size_t{7}, std::size_t{8192}}) {
    auto entries = read_all(path, piece);
    ASSERT_TRUE(entries.has_value()) << entries.error();
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->front().contents, contents) << piece;
  }
}

TEST(ArchiveReader, ReadsAnArchiveWithoutEntries) {
  for (auto form : {TestArchiveForm::TarGz, TestArchiveForm::Zip}) {
    ScratchHome folder;
    std::string path = folder.root() + "/empty.archive";
    // No entries at all: the first next_entry already returns the end marker.
    write_test_archive(path, form, {});
    auto entries = read_all(path, 8192);
    ASSERT_TRUE(entries.has_value()) << entries.error();
    EXPECT_TRUE(entries->empty());
  }
}

TEST(ArchiveReader, ReportsEachFailureWithItsDescription) {
  ScratchHome folder;
  std::string not_an_archive = folder.root() + "/notes.txt";
  write_bytes(not_an_archive, std::string(2000, 'n'));
  std::string encrypted = folder.root() + "/encrypted.zip";
  write_test_archive(encrypted, TestArchiveForm::Zip, {{"pkg/secret", "hidden"}, {"pkg/lib", "x"}});
  damage_first_zip_entry(encrypted, ZipEntryDamage::EncryptedFlag);
  std::string unknown_method = folder.root() + "/unknown_method.zip";
  write_test_archive(unknown_method, TestArchiveForm::StoredZip,
                     {{"pkg/odd", "odd"}, {"pkg/lib", "x"}});
  damage_first_zip_entry(unknown_method, ZipEntryDamage::UnknownCompressionMethod);
  std::string corrupted = folder.root() + "/corrupted.zip";
  write_test_archive(corrupted, TestArchiveForm::StoredZip, {{"pkg/lib", "library bytes"}});
  {
    std::ifstream in(corrupted, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Altering one stored content byte leaves the headers intact, so the failure shows only once
    // the entry's bytes are read.
    bytes[bytes.find("library bytes")] = 'L';
    write_bytes(corrupted, bytes);
  }
  // Small enough to be decompressed in one block, which also ends the entry.
  std::string wrong_checksum = folder.root() + "/wrong_checksum.zip";
  write_test_archive(wrong_checksum, TestArchiveForm::Zip, {{"pkg/lib", "library bytes"}});
  damage_first_zip_entry(wrong_checksum, ZipEntryDamage::WrongChecksum);
  // Opened without blocking, and never read from its start again.
  std::string fifo = folder.root() + "/fifo.zip";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string failure_start;
  };
  // A FIFO fails at open on the seek, and plain text fails at the directory. An encrypted flag or
  // an unknown method fails when the entry is reached. Damaged bytes fail on read.
  const std::vector<Case> cases = {
      {fifo, "open: Illegal seek (os error 29)"},
      {not_an_archive, "directory: "},
      {encrypted, "entry: Encrypted entry is not supported: pkg/secret"},
      {unknown_method, "entry: Unsupported ZIP compression method"},
      {corrupted, "read: "},
      {wrong_checksum, "read: ZIP bad CRC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto entries = read_all(c.path, 8192);
    ASSERT_FALSE(entries.has_value());
    EXPECT_TRUE(entries.error().starts_with(c.failure_start)) << entries.error();
    // Checked for every case, including those whose expected start ends in ": ".
    EXPECT_FALSE(entries.error().ends_with(": ")) << "a description follows";
  }
}

}  // namespace
