// The program's own small files (the history, the preferences): read whole without trusting
// what stands at their path, changed by one process at a time, and kept under a further name
// without replacing any other file. Another account on the machine is trusted with none of
// them: a data file is only ever the user's own regular file, reached through links of the
// user's own or root's, in a folder that no other account can change. Their paths are walked
// on open folders (PathWalk), and each read and change then works in the folder it checked,
// so that another account that swaps a folder on the way in between changes nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/folder_lock.h"
#include "platform/path_walk.h"
#include "platform/read_only_file.h"
#include "platform/result.h"

namespace platform {

// The whole content of the data file at `path`, of at most `max_bytes`, or nothing where there
// is no such file of the user's: the path is missing, leads through a link of another account,
// names a regular file of another account, or lies in a folder that another account owns or
// may change (a sticky folder such as /tmp may hold the user's file). Fails for a file that is
// there but cannot be read. The open never blocks, so a FIFO at the path cannot hang the caller;
// a FIFO, a device (a link to /dev/zero) or a folder is refused before anything is read, and so
// is a file larger than `max_bytes`, also one that grows past it while it is read.
Result<std::optional<std::string>> read_data_file(std::string_view path, std::uint64_t max_bytes);

// Makes the folder at `path` and every missing one on the way, each for the user alone (0700),
// walked as the data files are: a missing folder is only ever made inside a folder the walk
// holds open, never at the end of a link of another account. An existing folder keeps its
// mode.
Result<void> create_data_folder(std::string_view path);

// The folder at `path`, made where it is missing as create_data_folder makes it, and held open
// once it is found fit to hold data files: the user's or root's, and closed to changes by other
// accounts (a sticky folder such as /tmp passes). Fails with the reason otherwise.
Result<HeldFolder> hold_data_folder(std::string_view path);

// A regular file of the user's that a data folder holds: the folder it stands in (at the end of
// the user's own and root's links, and fit as hold_data_folder's are), its name there and its
// size.
struct DataFileEntry {
  HeldFolder folder;
  std::string name;
  std::uint64_t size;
};

// The file `name` of a data folder held open, found by read_data_file's rules: nothing where no
// regular file of the user's stands there, also where a link of another account or a folder
// unfit for data files stands in the way. Nothing is opened.
std::optional<DataFileEntry> find_data_file(const HeldFolder& folder, std::string_view name);

// That file, opened for reading without following a link and without blocking; fails where
// what opens is no longer a regular file of the user's.
Result<ReadOnlyFile> open_data_file(const DataFileEntry& entry);

// How long a change waits for another holder of its folder's lock before it gives up, so that
// a holder that never lets go stalls no change for ever.
constexpr std::chrono::seconds DataFolderLockWait{10};

// A change of a data file under way: the file it replaces, in its folder held open and locked.
class DataFileChange {
 public:
  // `path` itself, or where that is a symbolic link (or a chain of them) to a regular file or
  // to nothing, the file at the chain's end, as where a user keeps the data among their
  // dotfiles: the link stays, and the file it leads to is replaced. Absolute, with no link on
  // the way, as it stood when the change began.
  const std::string& file() const { return file_; }

  // The file's content, as read_data_file reads it, from the locked folder.
  Result<std::optional<std::string>> read(std::uint64_t max_bytes) const;

  // Replaces the file whole, in the locked folder (write_file_atomically).
  Result<void> replace(std::string_view contents) const;

  // Gives the file the further name `copy` in its folder, never replacing a file of that name:
  // false when `copy` is taken. A hard link where the file system has them, so that the file
  // stays in place until whatever replaces it has been written; else a rename.
  Result<bool> keep_under_new_name(std::string_view copy) const;

  // The file's own name in its folder.
  const std::string& name() const { return name_; }

 private:
  friend Result<DataFileChange> lock_for_change(std::string_view path);
  DataFileChange(FolderLock lock, std::string name, std::string file)
      : lock_(std::move(lock)), name_(std::move(name)), file_(std::move(file)) {}

  FolderLock lock_;
  std::string name_;
  std::string file_;
};

// Waits until no other process or thread of the program changes a file in the folder of the
// file that a change of `path` replaces, and keeps them waiting while the returned change
// lives; then removes what changes of that file that were killed before they finished left
// beside it. Readers need no lock, as the files are only ever replaced whole, by a rename.
// Fails with "The data folder is in use by another program" after DataFolderLockWait, with
// ELOOP's text for a chain of more than 40 links, and with a text that says so where the file
// would not be the user's alone (read_data_file's rules): nothing is changed then.
Result<DataFileChange> lock_for_change(std::string_view path);

}  // namespace platform
