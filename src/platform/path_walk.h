// Walking a path one component at a time on open folders, so that what was checked on the way
// is what is then used: another account that swaps a folder or a link in between changes
// nothing that the walk has already opened. A symbolic link is followed only when the user or
// root owns it, wherever it stands, as another account could point its own at any of the
// user's files.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/unique_fd.h"

namespace platform {

// A folder held open without reading it (O_PATH), and the path text it was reached by, for
// what is said of it.
struct HeldFolder {
  UniqueFd fd;
  std::string path;
};

// Where a walk to an entry ended: `name` in `folder`, which is not a link; `entry` is what
// stands there, or nothing.
struct WalkEnd {
  HeldFolder folder;
  std::string name;
  std::optional<struct stat> entry;
};

enum class MissingFolders { Fail, Create };

// One walk, with its count of the links followed, against the system's bound of 40.
class PathWalk {
 public:
  // The folder `path` names, relative to the current folder or absolute. A missing folder on
  // the way fails with ENOENT's text, or is made (for the user alone, 0700) inside the folder
  // the walk holds, and then opened as any other.
  Result<HeldFolder> folder(std::string_view path, MissingFolders missing);

  // The entry `name` of `folder`, with links of the user's own or root's followed to their end.
  Result<WalkEnd> entry(const HeldFolder& folder, std::string_view name);

  // The failure for a link that belongs to another account.
  static constexpr const char* OthersLink =
      "The path leads through a symbolic link of another account";

 private:
  // Walks `path` from `start`, which an absolute path does without.
  Result<HeldFolder> folder_from(HeldFolder start, std::string_view path, MissingFolders missing);
  // The target of the link held open as `link`, once its owner has been checked.
  Result<std::string> follow(const UniqueFd& link, const struct stat& info);

  int hops_ = 0;
};

// Whether the user or root owns the entry: root's are the system's own (/home, say, may be a
// link that the administrator made).
bool is_own_or_roots(const struct stat& info);

}  // namespace platform
