#include "platform/known_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/data_file.h"
#include "platform/environment.h"

namespace platform {
namespace {

std::optional<std::string> absolute_env(const char* name) {
  auto value = environment_variable(name);
  if (!value || !value->starts_with('/')) return std::nullopt;
  return value;
}

// An account's entry in the user database holds a few short texts.
constexpr std::size_t MaxAccountEntryBytes = 1024 * 1024;

// The account's home as the user database gives it, when it is absolute.
std::optional<std::string> account_home() {
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < MaxAccountEntryBytes) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/')
      return std::nullopt;
    return std::string(found->pw_dir);
  }
}

std::optional<std::string> under_home(std::string_view relative) {
  auto home = profile_folder();
  if (!home) return std::nullopt;
  return join_path(*home, relative);
}

// user-dirs.dirs names a handful of folders in a few hundred bytes.
constexpr std::uint64_t MaxUserDirsBytes = 64 * 1024;

// The rest of a double-quoted shell word, from just after its opening quote, as the shell
// reads it: a backslash before $, `, " or \ gives that character alone, and is kept before any
// other; the word ends at the first quote that is not escaped. Nothing when the text ends first.
std::optional<std::string> rest_of_quoted_word(std::string_view text) {
  std::string word;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') return word;
    if (c == '\\' && i + 1 < text.size() && std::string_view("$`\"\\").contains(text[i + 1]))
      c = text[++i];
    word += c;
  }
  return std::nullopt;
}

// Reads one XDG_<NAME>_DIR line of user-dirs.dirs the way xdg-user-dir does: the value is a
// double-quoted shell word (xdg-user-dirs-update escapes $, `, " and \ in it), may start with
// $HOME, and must then be absolute. The file is read as the data files are, so that a FIFO or a
// device at its path cannot hang the lookup, and another account, by a link or a file of its
// own, cannot choose the folders that are scanned and watched: whatever is no small regular file
// of the user's, in a folder closed to others, names no folder.
std::optional<std::string> user_dir(std::string_view key) {
  auto config = config_folder();
  if (!config) return std::nullopt;
  auto contents = read_data_file(join_path(*config, "user-dirs.dirs"), MaxUserDirsBytes);
  if (!contents || !*contents) return std::nullopt;
  std::optional<std::string> found;
  std::string_view rest(**contents);
  while (!rest.empty()) {
    auto line_end = rest.find('\n');
    std::string_view text = rest.substr(0, line_end);
    rest.remove_prefix(line_end == std::string_view::npos ? rest.size() : line_end + 1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (!text.starts_with(key) || text.substr(key.size(), 1) != "=") continue;
    text.remove_prefix(key.size() + 1);
    if (!text.starts_with('"')) continue;
    text.remove_prefix(1);
    std::string path;
    if (text.starts_with("$HOME")) {
      auto home = profile_folder();
      if (!home) continue;
      path = *home;
      text.remove_prefix(5);
    }
    auto value = rest_of_quoted_word(text);
    if (!value) continue;
    path += *value;
    if (path.empty() || path.front() != '/') continue;
    found = path;  // the last line that names the key wins, as in a shell
  }
  return found;
}

}  // namespace

// HOME first, then the user database, as GLib takes the home: a program started without HOME
// (by a service manager, or with an emptied environment) still writes into the account's
// own folders, never into the folder it was started in or a temporary folder others share.
std::optional<std::string> profile_folder() {
  if (auto home = absolute_env("HOME")) return home;
  return account_home();
}
std::optional<std::string> downloads_folder() { return user_dir("XDG_DOWNLOAD_DIR"); }
std::optional<std::string> documents_folder() { return user_dir("XDG_DOCUMENTS_DIR"); }
std::optional<std::string> desktop_folder() { return user_dir("XDG_DESKTOP_DIR"); }

std::optional<std::string> roaming_app_data_folder() {
  if (auto data = absolute_env("XDG_DATA_HOME")) return data;
  return under_home(".local/share");
}

std::optional<std::string> config_folder() {
  if (auto config = absolute_env("XDG_CONFIG_HOME")) return config;
  return under_home(".config");
}

std::string temporary_folder() {
  if (auto tmp = absolute_env("TMPDIR")) return *tmp;
  return "/tmp";
}

std::string join_path(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  if (joined.empty() || joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

Result<std::string> app_config_folder(std::string_view identifier) {
  auto config = config_folder();
  if (!config) return Failure("no home folder to resolve the config folder");
  return join_path(*config, identifier);
}

}  // namespace platform
