// Writes small zip and gzip-compressed tar archives for the archive tests.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

enum class TestArchiveForm { TarGz, Zip, StoredZip };

struct TestArchiveEntry {
  enum class Kind { File, Folder, SymbolicLink, HardLink };
  std::string name;
  std::string contents;  // the file's bytes, or the link's target (tar only for a hard link)
  Kind kind = Kind::File;
  // For a sparse file (tar only): the (offset, length) regions that hold data; the rest of
  // `contents` must be zero bytes and is stored as gaps.
  std::vector<std::pair<std::int64_t, std::int64_t>> data_regions = {};
};

inline void write_test_archive(const std::string& path, TestArchiveForm form,
                               const std::vector<TestArchiveEntry>& entries) {
  archive* writer = archive_write_new();
  if (form == TestArchiveForm::TarGz) {
    archive_write_set_format_pax_restricted(writer);
    archive_write_add_filter_gzip(writer);
  } else {
    archive_write_set_format_zip(writer);
    if (form == TestArchiveForm::StoredZip) {
      archive_write_set_format_option(writer, "zip", "compression", "store");
    }
  }
  if (archive_write_open_filename(writer, path.c_str()) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(writer));
  }
  for (const auto& item : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.name.c_str());
    archive_entry_set_perm(entry, 0644);
    switch (item.kind) {
      case TestArchiveEntry::Kind::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, static_cast<la_int64_t>(item.contents.size()));
        for (auto [offset, length] : item.data_regions) {
          archive_entry_sparse_add_entry(entry, offset, length);
        }
        break;
      case TestArchiveEntry::Kind::Folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case TestArchiveEntry::Kind::SymbolicLink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, item.contents.c_str());
        break;
      case TestArchiveEntry::Kind::HardLink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, item.contents.c_str());
        break;
    }
    if (archive_write_header(writer, entry) != ARCHIVE_OK) {
      throw std::runtime_error(archive_error_string(writer));
    }
    if (item.kind == TestArchiveEntry::Kind::File && !item.contents.empty()) {
      archive_write_data(writer, item.contents.data(), item.contents.size());
    }
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
}

enum class ZipEntryDamage {
  EncryptedFlag,             // as an archiver that encrypted the entry would set it
  UnknownCompressionMethod,  // a method number no reader here decompresses
  WrongChecksum,             // a CRC-32 that the entry's bytes do not have
};

// Changes a zip's first entry in its local header and in the central directory alike.
inline void damage_first_zip_entry(const std::string& path, ZipEntryDamage damage) {
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::size_t central = bytes.find(std::string("PK\x01\x02", 4));
  if (bytes.compare(0, 4, std::string("PK\x03\x04", 4)) != 0 || central == std::string::npos) {
    throw std::runtime_error("not a zip archive");
  }
  // Offsets of the flags and of the compression method in the two headers.
  constexpr std::size_t LocalFlags = 6, LocalMethod = 8, CentralFlags = 8, CentralMethod = 10;
  constexpr std::size_t LocalChecksum = 14, CentralChecksum = 16;
  constexpr char WavPackMethod = 97;
  if (damage == ZipEntryDamage::EncryptedFlag) {
    bytes[LocalFlags] = static_cast<char>(bytes[LocalFlags] | 1);
    bytes[central + CentralFlags] = static_cast<char>(bytes[central + CentralFlags] | 1);
  } else if (damage == ZipEntryDamage::UnknownCompressionMethod) {
    bytes[LocalMethod] = WavPackMethod;
    bytes[central + CentralMethod] = WavPackMethod;
  } else {
    bytes[LocalChecksum] = static_cast<char>(bytes[LocalChecksum] ^ 0x55);
    bytes[central + CentralChecksum] = static_cast<char>(bytes[central + CentralChecksum] ^ 0x55);
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
