#include "platform/known_folders.h"

#include <cstdint>

#include "platform/data_file.h"
#include "platform/environment.h"

namespace platform {
namespace {

std::optional<std::string> absolute_env(const char* name) {
  auto value = environment_variable(name);
  if (!value || !value->starts_with('/')) return std::nullopt;
  return value;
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
// device at its path cannot hang the lookup: whatever is no small regular file names no folder.
std::optional<std::string> user_dir(std::string_view key) {
  auto config = config_folder();
  if (!config) return std::nullopt;
  auto contents = read_regular_file(join_path(*config, "user-dirs.dirs"), MaxUserDirsBytes);
  if (!contents) return std::nullopt;
  std::optional<std::string> found;
  std::string_view rest(*contents);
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

std::optional<std::string> profile_folder() { return absolute_env("HOME"); }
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
