#include "platform/path_walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/files.h"
#include "platform/known_folders.h"
#include "platform/path_names.h"

namespace platform {
namespace {

// The system's own bound on the links one lookup follows.
constexpr int MaxLinkHops = 40;

Failure os_failure() { return Failure(os_error_text(errno)); }

int open_retrying(int folder, const char* name, int flags) {
  int fd;
  do {
    fd = ::openat(folder, name, flags | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// What stands at `name` in the folder, a link not followed, held open; nothing when there is
// no such entry.
Result<std::optional<UniqueFd>> open_itself(int folder, const std::string& name) {
  UniqueFd fd(open_retrying(folder, name.c_str(), O_PATH | O_NOFOLLOW));
  if (fd.is_open()) return fd;
  if (errno == ENOENT) return std::nullopt;
  return os_failure();
}

// The same for a component on the way to a folder, opened as a folder first: an automount
// point that is not mounted (an expired autofs or NFS one) is mounted only by an open that
// asks for a folder, as the system's own lookup of a path through it does; held without that,
// it would be the empty point itself. Only where it is no folder, a link say, is the entry
// itself opened.
Result<std::optional<UniqueFd>> open_component(int folder, const std::string& name) {
  UniqueFd fd(open_retrying(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW));
  if (fd.is_open()) return fd;
  if (errno == ENOENT) return std::nullopt;
  if (errno != ENOTDIR) return os_failure();
  return open_itself(folder, name);
}

Result<struct stat> status(const UniqueFd& fd) {
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return os_failure();
  return info;
}

Result<HeldFolder> open_folder(const char* path, std::string text) {
  UniqueFd fd(open_retrying(AT_FDCWD, path, O_PATH | O_DIRECTORY));
  if (!fd.is_open()) return os_failure();
  return HeldFolder{std::move(fd), std::move(text)};
}

Result<HeldFolder> current_folder() {
  std::string text(4096, '\0');
  while (::getcwd(text.data(), text.size()) == nullptr) {
    if (errno != ERANGE) return os_failure();
    text.resize(text.size() * 2);
  }
  text.resize(std::char_traits<char>::length(text.c_str()));
  return open_folder(".", std::move(text));
}

Result<HeldFolder> duplicate(const HeldFolder& folder) {
  UniqueFd fd(::fcntl(folder.fd.get(), F_DUPFD_CLOEXEC, 0));
  if (!fd.is_open()) return os_failure();
  return HeldFolder{std::move(fd), folder.path};
}

// The components of a path, the first one last, for taking off the back one by one.
void push_components(std::string_view path, std::vector<std::string>& remaining) {
  std::vector<std::string> components;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) components.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  remaining.insert(remaining.end(), components.rbegin(), components.rend());
}

// The link's target names a folder rather than an entry in one: "..", "." or a trailing slash.
bool names_a_folder(std::string_view target) {
  std::string_view last = file_name(target);
  return last.empty() || last == "." || last == "..";
}

}  // namespace

bool is_own_or_roots(const struct stat& info) {
  return info.st_uid == ::geteuid() || info.st_uid == 0;
}

Result<std::string> PathWalk::follow(const UniqueFd& link, const struct stat& info) {
  if (!is_own_or_roots(info)) return Failure(OthersLink);
  if (++hops_ > MaxLinkHops) return Failure(os_error_text(ELOOP));
  // readlink says nothing of a target cut short but that it filled the whole buffer.
  for (std::size_t size = 256;; size *= 2) {
    std::string target(size, '\0');
    ssize_t length = ::readlinkat(link.get(), "", target.data(), target.size());
    if (length < 0) return os_failure();
    if (static_cast<std::size_t>(length) < size) {
      target.resize(static_cast<std::size_t>(length));
      return target;
    }
  }
}

Result<HeldFolder> PathWalk::folder(std::string_view path, MissingFolders missing) {
  if (path.find('\0') != std::string_view::npos) return Failure(os_error_text(ENOENT));
  if (path.starts_with('/')) return folder_from(HeldFolder{}, path, missing);
  auto start = current_folder();
  if (!start) return Failure(start.error());
  return folder_from(std::move(*start), path, missing);
}

Result<HeldFolder> PathWalk::folder_from(HeldFolder start, std::string_view path,
                                         MissingFolders missing) {
  auto at = path.starts_with('/') ? open_folder("/", "/") : Result<HeldFolder>(std::move(start));
  if (!at) return Failure(at.error());
  std::vector<std::string> remaining;
  push_components(path, remaining);
  while (!remaining.empty()) {
    const std::string component = std::move(remaining.back());
    remaining.pop_back();
    if (component == ".") continue;
    if (component == "..") {
      // The held folder's own parent, as the system's lookup takes it.
      UniqueFd parent(open_retrying(at->fd.get(), "..", O_PATH | O_DIRECTORY));
      if (!parent.is_open()) return os_failure();
      at = HeldFolder{std::move(parent), parent_folder(at->path)};
      continue;
    }
    auto opened = open_component(at->fd.get(), component);
    if (!opened) return Failure(opened.error());
    if (!*opened) {
      if (missing == MissingFolders::Fail) return Failure(os_error_text(ENOENT));
      // Made where the walk holds the folder open; whatever then stands at the name, also
      // something another account put there first, is opened and checked as any other entry.
      if (::mkdirat(at->fd.get(), component.c_str(), 0700) != 0 && errno != EEXIST) {
        return os_failure();
      }
      opened = open_component(at->fd.get(), component);
      if (!opened) return Failure(opened.error());
      if (!*opened) return Failure(os_error_text(ENOENT));
    }
    UniqueFd next = std::move(**opened);
    auto info = status(next);
    if (!info) return Failure(info.error());
    if (S_ISLNK(info->st_mode)) {
      auto target = follow(next, *info);
      if (!target) return Failure(target.error());
      if (target->starts_with('/')) {
        at = open_folder("/", "/");
        if (!at) return Failure(at.error());
      }
      push_components(*target, remaining);
      continue;
    }
    if (!S_ISDIR(info->st_mode)) return Failure(os_error_text(ENOTDIR));
    at = HeldFolder{std::move(next), join_path(at->path, component)};
  }
  return at;
}

Result<WalkEnd> PathWalk::entry(const HeldFolder& folder, std::string_view name) {
  auto at = duplicate(folder);
  if (!at) return Failure(at.error());
  std::string current(name);
  for (;;) {
    if (names_a_folder(current)) {
      auto named = folder_from(std::move(*at), current, MissingFolders::Fail);
      if (!named) return Failure(named.error());
      auto info = status(named->fd);
      if (!info) return Failure(info.error());
      return WalkEnd{std::move(*named), ".", *info};
    }
    auto opened = open_itself(at->fd.get(), current);
    if (!opened) return Failure(opened.error());
    if (!*opened) return WalkEnd{std::move(*at), std::move(current), std::nullopt};
    auto info = status(**opened);
    if (!info) return Failure(info.error());
    if (!S_ISLNK(info->st_mode)) return WalkEnd{std::move(*at), std::move(current), *info};
    auto target = follow(**opened, *info);
    if (!target) return Failure(target.error());
    if (target->find('/') != std::string::npos) {
      // A relative target is read against the folder that holds the link.
      at = folder_from(std::move(*at), parent_folder(*target), MissingFolders::Fail);
      if (!at) return Failure(at.error());
    }
    current = std::string(file_name(*target));
  }
}

}  // namespace platform
