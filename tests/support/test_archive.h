// Writes small zip and gzip-compressed tar archives for the archive tests.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

enum class TestArchiveForm { TarGz, Zip, StoredZip };

struct TestArchiveEntry {
  enum class Kind { File, Folder, SymbolicLink };
  std::string name;
  std::string contents;  // the file's bytes, or the link's target
  Kind kind = Kind::File;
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
        break;
      case TestArchiveEntry::Kind::Folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case TestArchiveEntry::Kind::SymbolicLink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, item.contents.c_str());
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

// Sets the "encrypted" flag of a zip's first entry in its local header and in the central
// directory, as an archiver that encrypted it would have; no reader without a passphrase can
// open such an entry.
inline void mark_first_zip_entry_encrypted(const std::string& path) {
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  constexpr std::size_t LocalFlagsOffset = 6;
  constexpr std::size_t CentralFlagsOffset = 8;
  std::size_t central = bytes.find(std::string("PK\x01\x02", 4));
  if (bytes.compare(0, 4, std::string("PK\x03\x04", 4)) != 0 || central == std::string::npos) {
    throw std::runtime_error("not a zip archive");
  }
  bytes[LocalFlagsOffset] = static_cast<char>(bytes[LocalFlagsOffset] | 1);
  bytes[central + CentralFlagsOffset] = static_cast<char>(bytes[central + CentralFlagsOffset] | 1);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
