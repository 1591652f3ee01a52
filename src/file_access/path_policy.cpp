#include "file_access/path_policy.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/canonical_path.h"
#include "platform/known_folders.h"
#include "platform/path_names.h"
#include "platform/unicode.h"

namespace file_access {
namespace {

constexpr std::array<std::string_view, 8> ReservedDeviceNames = {"con.", "prn.", "aux.", "nul.",
                                                                 "com1", "com2", "lpt1", "lpt2"};

constexpr std::array<std::string_view, 11> WindowsSystemDirectoryMarkers = {
    "\\windows\\",
    "\\program files\\",
    "\\program files (x86)\\",
    "\\programdata\\",
    "\\system32\\",
    "\\syswow64\\",
    "\\boot\\",
    "$recycle.bin",
    "\\winnt\\",
    "\\recovery\\",
    "\\efi\\"};

constexpr std::array<std::string_view, 20> UnixSystemDirectoryMarkers = {
    "/bin/",          "/sbin/",        "/usr/bin/", "/usr/sbin/",
    "/usr/lib/",      "/etc/",         "/var/",     "/root/",
    "/proc/",         "/sys/",         "/dev/",     "/system/",
    "/apex/",         "/vendor/",      "/library/", "/system/library/",
    "/applications/", "/private/var/", "/cores/",   "/home/"};

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& fragments) {
  return std::ranges::any_of(
      fragments, [&](std::string_view f) { return text.find(f) != std::string_view::npos; });
}

bool has_control_byte(std::string_view path) {
  return std::ranges::any_of(path, [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte < 32 && byte != '\t';
  });
}

bool is_refused_network_path(std::string_view path) {
  if (path.size() <= 1 || !path.starts_with("\\\\")) return false;
  return !(path.size() >= 4 && path.starts_with("\\\\?\\"));
}

bool has_reserved_component(std::string_view path) {
  std::string lowered = platform::to_lower(path);
  std::string_view rest(lowered);
  while (true) {
    std::size_t end = rest.find_first_of("\\/");
    std::string_view component = rest.substr(0, end);
    if (std::ranges::any_of(ReservedDeviceNames,
                            [&](std::string_view name) { return component.starts_with(name); }))
      return true;
    if (end == std::string_view::npos) return false;
    rest.remove_prefix(end + 1);
  }
}

// The part of the canonical path the Unix group is tested on. Everything inside the user's own
// home folder would otherwise match "/home/" or "/root/", and nothing the user owns could be
// scanned; so inside it only the part below the home folder is tested, from its "/".
std::string_view unix_tested_part(std::string_view canonical, std::string_view lowered) {
  auto home = platform::profile_folder();
  if (!home) return lowered;
  auto canonical_home = platform::canonical_path(*home);
  if (!canonical_home || *canonical_home == "/") return lowered;
  std::string_view home_view(*canonical_home);
  if (canonical == home_view) return "/";
  if (!canonical.starts_with(home_view) || canonical[home_view.size()] != '/') return lowered;
  // Lower-casing may change byte lengths, so the home prefix is found in the lowered copy.
  std::string lowered_home = platform::to_lower(platform::valid_utf8(home_view)) + "/";
  if (!lowered.starts_with(lowered_home)) return lowered;
  return lowered.substr(lowered_home.size() - 1);
}

bool lies_in_system_folder(std::string_view canonical) {
  std::string lowered = platform::to_lower(platform::valid_utf8(canonical));
  std::string_view text(lowered);
  if (text.starts_with("\\\\?\\")) text.remove_prefix(4);
  if (contains_any(text, WindowsSystemDirectoryMarkers)) return true;
  // The tested part is a piece of the whole text, so a text without any fragment needs no look
  // at the home folder.
  if (!text.starts_with('/') || !contains_any(text, UnixSystemDirectoryMarkers)) return false;
  return contains_any(unix_tested_part(canonical, text), UnixSystemDirectoryMarkers);
}

}  // namespace

Result<platform::ResolvedPath> resolve_scan_path(std::string_view path) {
  if (path.empty()) return Failure("Empty path");
  // The length is the named path's: an escape in the text only shows one of its bytes.
  std::string named = platform::path_from_text(path);
  if (named.size() > MaxScanPathBytes) return Failure("Path too long");
  if (has_control_byte(path)) return Failure("Path contains invalid characters");
  if (is_refused_network_path(path)) return Failure("UNC / device paths are not allowed");
  if (has_reserved_component(path)) return Failure("Reserved device name in path");
  auto resolved = platform::ResolvedPath::resolve(named);
  if (!resolved) return Failure("Path does not exist or is not accessible");
  if (lies_in_system_folder(resolved->canonical()))
    return Failure("Scanning system directories is not permitted");
  return resolved;
}

Result<std::string> validate_scan_path(std::string_view path) {
  auto resolved = resolve_scan_path(path);
  if (!resolved) return Failure(resolved.error());
  return resolved->canonical();
}

}  // namespace file_access
