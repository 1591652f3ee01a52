#include "platform/directory_watcher.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>

#include "platform/files.h"
#include "platform/known_folders.h"

namespace platform {
namespace {

// A close after writing is the only sign of writes through a shared mapping, which raise no
// IN_MODIFY.
constexpr std::uint32_t EntryChanges =
    IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE;
// The watched folder leaving its path.
constexpr std::uint32_t FolderLeaves = IN_DELETE_SELF | IN_MOVE_SELF;
// The same, or its watch ending; these two come unasked.
constexpr std::uint32_t FolderGoes = FolderLeaves | IN_IGNORED | IN_UNMOUNT;
// What can make a path name another folder: an entry of an ancestor coming or going, or the
// ancestor itself going.
constexpr std::uint32_t AncestorChanges =
    IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t AncestorGoes = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

constexpr std::size_t LargestEvent = sizeof(inotify_event) + NAME_MAX + 1;

// Kernel reports map onto the four kinds; a rename arrives as two modify events, one for each
// name. A close after writing keeps a kind of its own: it is no change by itself.
std::optional<WatchEventKind> kind_of(std::uint32_t mask) {
  if (mask & IN_CREATE) return WatchEventKind::Create;
  if (mask & IN_DELETE) return WatchEventKind::Remove;
  if (mask & (IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO)) {
    return WatchEventKind::Modify;
  }
  if (mask & IN_CLOSE_WRITE) return WatchEventKind::ClosedAfterWriting;
  return std::nullopt;
}

template <class Visit>
void for_each_event(const char* data, std::size_t size, Visit visit) {
  std::size_t offset = 0;
  while (offset + sizeof(inotify_event) <= size) {
    inotify_event event;
    std::memcpy(&event, data + offset, sizeof event);
    const char* name = data + offset + sizeof event;
    offset += sizeof event + event.len;
    if (offset > size) return;
    visit(event, std::string_view(name, ::strnlen(name, event.len)));
  }
}

// Reads what is queued on an inotify descriptor; nothing queued reads as empty.
Result<std::size_t> read_queued(int fd, char* buffer, std::size_t size) {
  for (;;) {
    ssize_t got = ::read(fd, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EAGAIN) return 0;
    if (errno != EINTR) return Failure(os_error_text(errno));
  }
}

std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// The folders above a path as it is written, outermost first: "/a/b/c" has "/", "/a" and
// "/a/b"; a relative path starts at ".".
std::vector<std::string> ancestors_of(std::string_view path) {
  path = without_trailing_slashes(path);
  std::vector<std::string> ancestors;
  if (path == "/") return ancestors;
  if (!path.starts_with('/')) ancestors.emplace_back(".");
  for (auto slash = path.find('/'); slash != std::string_view::npos;
       slash = path.find('/', slash + 1)) {
    ancestors.emplace_back(path.substr(0, slash == 0 ? 1 : slash));
  }
  return ancestors;
}

}  // namespace

Result<std::unique_ptr<DirectoryWatcher>> DirectoryWatcher::create(WatchHandler handler) {
  UniqueFd entries(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  UniqueFd paths(entries.is_open() ? ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC) : -1);
  UniqueFd wake(paths.is_open() ? ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC) : -1);
  if (!wake.is_open()) return Failure(os_error_text(errno));
  std::unique_ptr<DirectoryWatcher> watcher(new DirectoryWatcher(
      std::move(entries), std::move(paths), std::move(wake), std::move(handler)));
  try {
    watcher->thread_ = std::thread([raw = watcher.get()] { raw->run(); });
  } catch (const std::system_error& failure) {
    return Failure(os_error_text(failure.code().value()));
  }
  return watcher;
}

DirectoryWatcher::DirectoryWatcher(UniqueFd entries_fd, UniqueFd paths_fd, UniqueFd wake_fd,
                                   WatchHandler handler)
    : entries_fd_(std::move(entries_fd)),
      paths_fd_(std::move(paths_fd)),
      wake_fd_(std::move(wake_fd)),
      handler_(std::move(handler)) {}

DirectoryWatcher::~DirectoryWatcher() {
  if (thread_.joinable()) {
    std::uint64_t one = 1;
    // A full eventfd counter already wakes the thread, so a failed write needs no retry.
    [[maybe_unused]] auto written = ::write(wake_fd_.get(), &one, sizeof one);
    thread_.join();
  }
}

Result<void> DirectoryWatcher::watch(std::string_view folder) {
  if (auto name = os_path(folder); !name) return Failure(name.error());
  // Held across the call, so that the thread cannot see an event before its folder is known.
  std::lock_guard guard(lock_);
  WatchedFolder watched{std::string(folder)};
  if (auto watching = watch_folder_at_path(watched); !watching) return watching;
  std::string_view rest = without_trailing_slashes(folder);
  while (!rest.empty()) {
    auto slash = rest.find('/');
    auto component = rest.substr(0, slash);
    if (!component.empty() && component != ".") path_components_.emplace(component);
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
  }
  folders_.push_back(std::move(watched));
  watch_ancestors();
  return {};
}

void DirectoryWatcher::run() {
  alignas(inotify_event) char buffer[64 * 1024];
  pollfd waits[3] = {
      {entries_fd_.get(), POLLIN, 0}, {paths_fd_.get(), POLLIN, 0}, {wake_fd_.get(), POLLIN, 0}};
  FollowUp follow_up;
  for (;;) {
    if (::poll(waits, 3, -1) < 0) {
      if (errno == EINTR) continue;
      handler_(Failure(os_error_text(errno)));
      return;
    }
    if (waits[2].revents != 0) return;
    std::vector<WatchEvent> reports;
    std::optional<std::string> failure;
    {
      std::lock_guard guard(lock_);
      // The ancestors first: whatever happened to the folder before a change seen there is
      // then already queued on the folder's own watch, and read next.
      auto ancestors_read = read_queued(paths_fd_.get(), buffer, sizeof buffer);
      if (ancestors_read) note_ancestor_changes(buffer, *ancestors_read, follow_up);
      auto entries_read = read_queued(entries_fd_.get(), buffer, sizeof buffer);
      if (entries_read) take_entry_changes(buffer, *entries_read, follow_up, reports);
      // Paths are followed once the folders' queue is drained, so that no deletion of a
      // watched folder is still waiting in it.
      bool drained = entries_read && *entries_read + LargestEvent <= sizeof buffer;
      if (drained && (follow_up.recheck_paths || follow_up.lost_changes)) {
        follow_paths(follow_up.lost_changes, reports);
        follow_up = {};
      }
      if (!ancestors_read) failure = ancestors_read.error();
      if (!entries_read) failure = entries_read.error();
    }
    for (const auto& report : reports) handler_(report);
    if (failure) {
      handler_(Failure(*failure));
      return;
    }
  }
}

void DirectoryWatcher::note_ancestor_changes(const char* data, std::size_t size,
                                             FollowUp& follow_up) {
  for_each_event(data, size, [&](const inotify_event& event, std::string_view name) {
    // A dropped change of an ancestor may have been one that matters.
    if ((event.mask & (AncestorGoes | IN_Q_OVERFLOW)) || path_components_.contains(name)) {
      follow_up.recheck_paths = true;
    }
  });
}

void DirectoryWatcher::take_entry_changes(const char* data, std::size_t size, FollowUp& follow_up,
                                          std::vector<WatchEvent>& reports) {
  std::vector<PendingChange> changes;
  for_each_event(data, size, [&](const inotify_event& event, std::string_view name) {
    if (event.mask & IN_Q_OVERFLOW) {
      follow_up.lost_changes = true;
      return;
    }
    for (std::size_t index = 0; index < folders_.size(); ++index) {
      WatchedFolder& folder = folders_[index];
      if (event.wd < 0 || folder.descriptor != event.wd) continue;
      // A folder that left is no longer the one named, even if it comes back: it is then
      // watched anew, with what arrived in it meanwhile. Letting go at once also keeps a new
      // folder that reuses a deleted one's inode number from passing for it.
      if (event.mask & FolderGoes) {
        follow_up.recheck_paths = true;
        release_folder_watch(folder);
      }
      auto kind = kind_of(event.mask);
      if (kind && !name.empty()) changes.push_back({index, *kind, std::string(name)});
    }
  });
  // A folder moved away (or with an ancestor) takes its entries along, so its changes are
  // reported only while it is still at its path. Every change read happened before this check.
  std::vector<std::optional<bool>> at_path(folders_.size());
  for (const auto& change : changes) {
    WatchedFolder& folder = folders_[change.folder];
    auto& known = at_path[change.folder];
    if (!known) known = still_at_path(folder);
    if (!*known) {
      follow_up.recheck_paths = true;
      release_folder_watch(folder);
      continue;
    }
    reports.push_back(WatchEvent{change.kind, {join_path(folder.path, change.name)}});
  }
}

void DirectoryWatcher::follow_paths(bool list_everything, std::vector<WatchEvent>& reports) {
  // The ancestors first, so that a folder appearing from now on raises an event.
  watch_ancestors();
  for (auto& folder : folders_) {
    auto kind = WatchEventKind::Modify;
    if (!still_at_path(folder)) {
      release_folder_watch(folder);
      if (!watch_folder_at_path(folder)) continue;  // nothing at the path yet
      // What the newly arrived folder holds arrived with it, maybe before it was watched.
      kind = WatchEventKind::Create;
    } else if (!list_everything) {
      continue;
    }
    auto entries = list_folder(folder.path);
    if (!entries || entries->empty()) continue;
    WatchEvent event{kind, {}};
    for (const auto& entry : *entries) event.paths.push_back(join_path(folder.path, entry.name));
    reports.push_back(std::move(event));
  }
}

Result<void> DirectoryWatcher::watch_folder_at_path(WatchedFolder& folder) {
  // The watch goes on the folder that was opened, so which folder it is on stays known even
  // when the path changes meanwhile.
  UniqueFd opened(::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat info {};
  if (!opened.is_open() || ::fstat(opened.get(), &info) != 0) return Failure(os_error_text(errno));
  const std::string opened_path = descriptor_path(opened.get());
  constexpr std::uint32_t mask = EntryChanges | FolderLeaves | IN_ONLYDIR;
  int descriptor = ::inotify_add_watch(entries_fd_.get(), opened_path.c_str(), mask);
  // Without /proc, the path itself is the nearest thing.
  if (descriptor < 0 && errno == ENOENT) {
    descriptor = ::inotify_add_watch(entries_fd_.get(), folder.path.c_str(), mask);
  }
  if (descriptor < 0) return Failure(os_error_text(errno));
  folder.descriptor = descriptor;
  folder.device = info.st_dev;
  folder.inode = info.st_ino;
  return {};
}

void DirectoryWatcher::release_folder_watch(WatchedFolder& folder) {
  if (folder.descriptor < 0) return;
  int descriptor = std::exchange(folder.descriptor, -1);
  for (const auto& other : folders_) {
    if (other.descriptor == descriptor) return;  // the same folder under another path
  }
  ::inotify_rm_watch(entries_fd_.get(), descriptor);  // fails harmlessly on a dead watch
}

bool DirectoryWatcher::still_at_path(const WatchedFolder& folder) const {
  struct stat info {};
  return folder.descriptor >= 0 && ::stat(folder.path.c_str(), &info) == 0 &&
         info.st_dev == folder.device && info.st_ino == folder.inode;
}

void DirectoryWatcher::watch_ancestors() {
  std::set<int> watches;
  for (const auto& folder : folders_) {
    for (const auto& ancestor : ancestors_of(folder.path)) {
      // An ancestor that is missing or unreadable is passed over: a missing one is noticed
      // from further up when it appears.
      int descriptor =
          ::inotify_add_watch(paths_fd_.get(), ancestor.c_str(), AncestorChanges | IN_ONLYDIR);
      if (descriptor >= 0) watches.insert(descriptor);
    }
  }
  for (int stale : ancestor_watches_) {
    if (!watches.contains(stale)) ::inotify_rm_watch(paths_fd_.get(), stale);
  }
  ancestor_watches_ = std::move(watches);
}

}  // namespace platform
