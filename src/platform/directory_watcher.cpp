#include "platform/directory_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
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

constexpr std::uint32_t WatchedChanges =
    IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE;

// Kernel reports map onto the three kinds; a rename arrives as two modify events, one for each
// name.
std::optional<WatchEventKind> kind_of(std::uint32_t mask) {
  if (mask & IN_CREATE) return WatchEventKind::Create;
  if (mask & IN_DELETE) return WatchEventKind::Remove;
  if (mask & (IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO)) {
    return WatchEventKind::Modify;
  }
  return std::nullopt;
}

}  // namespace

Result<std::unique_ptr<DirectoryWatcher>> DirectoryWatcher::create(WatchHandler handler) {
  int notify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (notify_fd < 0) return Failure(os_error_text(errno));
  int wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd < 0) {
    int error = errno;
    ::close(notify_fd);
    return Failure(os_error_text(error));
  }
  std::unique_ptr<DirectoryWatcher> watcher(
      new DirectoryWatcher(notify_fd, wake_fd, std::move(handler)));
  try {
    watcher->thread_ = std::thread([raw = watcher.get()] { raw->run(); });
  } catch (const std::system_error& failure) {
    return Failure(os_error_text(failure.code().value()));
  }
  return watcher;
}

DirectoryWatcher::DirectoryWatcher(int notify_fd, int wake_fd, WatchHandler handler)
    : notify_fd_(notify_fd), wake_fd_(wake_fd), handler_(std::move(handler)) {}

DirectoryWatcher::~DirectoryWatcher() {
  if (thread_.joinable()) {
    std::uint64_t one = 1;
    // A full eventfd counter already wakes the thread, so a failed write needs no retry.
    [[maybe_unused]] auto written = ::write(wake_fd_, &one, sizeof one);
    thread_.join();
  }
  ::close(notify_fd_);
  ::close(wake_fd_);
}

Result<void> DirectoryWatcher::watch(std::string_view folder) {
  std::string path(folder);
  // Held across the call, so that the thread cannot see an event before its folder is known.
  std::lock_guard guard(folders_lock_);
  int descriptor = ::inotify_add_watch(notify_fd_, path.c_str(), WatchedChanges | IN_ONLYDIR);
  if (descriptor < 0) return Failure(os_error_text(errno));
  folders_[descriptor] = std::move(path);
  return {};
}

void DirectoryWatcher::run() {
  alignas(inotify_event) char buffer[64 * 1024];
  pollfd waits[2] = {{notify_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  for (;;) {
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      handler_(Failure(os_error_text(errno)));
      return;
    }
    if (waits[1].revents != 0) return;
    if (waits[0].revents == 0) continue;
    ssize_t got = ::read(notify_fd_, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      handler_(Failure(os_error_text(errno)));
      return;
    }
    report_buffer(buffer, static_cast<std::size_t>(got));
  }
}

void DirectoryWatcher::report_buffer(const char* data, std::size_t size) {
  std::size_t offset = 0;
  while (offset + sizeof(inotify_event) <= size) {
    inotify_event event;
    std::memcpy(&event, data + offset, sizeof event);
    std::size_t name_offset = offset + sizeof(inotify_event);
    offset = name_offset + event.len;
    if (offset > size) break;
    if (event.mask & IN_Q_OVERFLOW) {
      handler_(Failure(std::string("too many changes at once: some were not reported")));
      continue;
    }
    // Events without a name concern the watched folder itself, not one of its entries.
    if (event.len == 0) continue;
    auto kind = kind_of(event.mask);
    if (!kind) continue;
    std::string folder;
    {
      std::lock_guard guard(folders_lock_);
      auto found = folders_.find(event.wd);
      if (found == folders_.end()) continue;
      folder = found->second;
    }
    std::string name(data + name_offset, ::strnlen(data + name_offset, event.len));
    handler_(WatchEvent{*kind, {join_path(folder, name)}});
  }
}

}  // namespace platform
