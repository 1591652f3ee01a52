// File-system services: metadata, listing, whole-file reading and writing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace platform {

enum class FileKind { Regular, Folder, Link, Other };

struct FileInfo {
  FileKind kind;
  std::uint64_t size;
  std::uint32_t owner;  // the owning account's user id
};

// The system's description of an errno value, with its number: "No such file or directory
// (os error 2)".
std::string os_error_text(int error_number);

// The path as system calls take it. A path holding a NUL byte names no file (the system would
// read it cut short, as the name of another one), so it fails as a missing file does.
Result<std::string> os_path(std::string_view path);

// Metadata with links followed (stat) and of the entry itself (lstat).
Result<FileInfo> file_info(std::string_view path);
Result<FileInfo> entry_info(std::string_view path);
// Metadata of an open file (fstat).
Result<FileInfo> descriptor_info(int descriptor);

bool is_existing_folder(std::string_view path);  // links followed

// Whether the path names nothing, links followed: no entry at some step of it, or a step that
// is no folder, as for a file removed or moved away with its folder. A path that cannot be
// looked up for another reason (no permission on the way) does not.
bool leads_nowhere(std::string_view path);

struct FolderEntry {
  std::string name;
  std::string path;
};

// The entries of one folder in the folder's own order, without "." and "..".
Result<std::vector<FolderEntry>> list_folder(std::string_view path);

Result<std::string> read_whole_file(std::string_view path);

// Writes the file whole: into a temporary file in the same folder, flushed to disk, then
// renamed over the target, so that a crash never leaves a half-written file behind. The
// temporary file gets its name only once it is complete where the file system has unnamed
// files and the program can link one in (from its descriptor, or through /proc), so that a
// write killed before then leaves nothing beside the target. A regular file that is replaced
// keeps its mode; a new file is the user's alone (0600), whatever the umask.
Result<void> write_file_atomically(std::string_view path, std::string_view contents);
// The same for the file `name` of a folder held open for reading, so that the file written is
// the one in that folder, whatever its path names meanwhile.
Result<void> write_file_atomically_in(int folder, std::string_view name, std::string_view contents);

// Removes what writes of the file `name` of a folder held open for reading, killed before their
// rename, left beside it: the temporary files of write_file_atomically, "<name>.unfinished-"
// and six characters, and no other name. Only for a caller that holds the folder's FolderLock,
// so that no write under way loses its file; a file that cannot be removed stays for the next
// time.
void remove_unfinished_writes(int folder, std::string_view name);

}  // namespace platform
