// The program's own small files (the history, the preferences): read whole without trusting
// what stands at their path, changed by one process at a time, and kept under a further name
// without replacing any other file. Another account on the machine is trusted with none of
// them: a data file is only ever the user's own regular file, reached through links of the
// user's own or root's, in a folder that no other account can change.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/folder_lock.h"
#include "platform/result.h"

namespace platform {

// The whole content of a regular file of at most `max_bytes`. The open never blocks, so a
// FIFO at the path cannot hang the caller; a FIFO, a device (a link to /dev/zero) or a folder
// is refused before anything is read, and so is a file larger than `max_bytes`, also one that
// grows past it while it is read.
Result<std::string> read_regular_file(std::string_view path, std::uint64_t max_bytes);

// The content of the data file at `path`, as read_regular_file reads it, or nothing where there
// is no such file of the user's: the path is missing, leads through a link of another account,
// names a regular file of another account, or lies in a folder that another account owns or
// may change (a sticky folder such as /tmp may hold the user's file). Fails for a file that is
// there but cannot be read.
Result<std::optional<std::string>> read_data_file(std::string_view path, std::uint64_t max_bytes);

// How long a change waits for another holder of its folder's lock before it gives up, so that
// a holder that never lets go stalls no change for ever.
constexpr std::chrono::seconds DataFolderLockWait{10};

// A change of a data file under way: the file it replaces, and the lock on that file's folder.
struct DataFileChange {
  // `path` itself, or where that is a symbolic link (or a chain of them) to a regular file or
  // to nothing, the file at the chain's end, as where a user keeps the data among their
  // dotfiles: the link stays, and the file it leads to is replaced. Absolute, with no link on
  // the way.
  std::string file;
  FolderLock lock;
};

// Waits until no other process or thread of the program changes a file in the folder of the
// file that a change of `path` replaces, and keeps them waiting while the returned lock lives;
// then removes what changes of that file that were killed before they finished left beside
// it. Readers need no lock, as the files are only ever replaced whole, by a rename. Fails with
// "The data folder is in use by another program" after DataFolderLockWait, with ELOOP's text
// for a chain of more than 40 links, and with a text that says so where the file would not be
// the user's alone (read_data_file's rules): nothing is changed then.
Result<DataFileChange> lock_for_change(std::string_view path);

// Gives the file at `from` the further name `to`, never replacing a file of that name: false
// when `to` is taken. A hard link where the file system has them, so that `from` stays in
// place until whatever replaces it has been written; else a rename.
Result<bool> keep_under_new_name(std::string_view from, std::string_view to);

}  // namespace platform
