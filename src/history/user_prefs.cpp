/*
 * Reads and writes the single preference in prefs.json. Reading goes through a parser-event
 * visitor that tracks object depth and whether the top-level auto_start_live_guard key has just
 * been seen. A repeated key, a non-boolean value under it, or a top level that is no object stops
 * the parse. Every such failure, and a missing file, reads as false. Writing locks the file and
 * replaces its whole text while the lock is held.
 */
#include "history/user_prefs.h"

#include <nlohmann/json.hpp>

#include "history/json_text.h"
#include "ipc/json_writer.h"
#include "platform/data_file.h"
#include "platform/known_folders.h"
#include "platform/path_names.h"

namespace history {
namespace {

constexpr std::string_view AutoStartKey = "auto_start_live_guard";

// Reads the record from parser events, so that a duplicated key is noticed (a parsed
// object would silently keep one of the values).
class UserPrefsVisitor : public nlohmann::json_sax<nlohmann::json> {
 public:
  // Empty until a boolean has been seen directly under the key at the top level.
  const std::optional<bool>& flag() const { return flag_; }

  bool null() override { return scalar(); }
  bool boolean(bool value) override {
    if (expecting_flag()) {
      flag_ = value;
      awaiting_flag_ = false;
      return true;
    }
    return scalar();
  }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t) override { return scalar(); }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool string(string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return scalar(); }

  bool start_object(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    // Only keys at depth 1 count. For example, {"x":{"auto_start_live_guard":true}} ends with no
    // flag and is refused.
    if (depth_ == 1 && name == AutoStartKey) {
      // Returning false makes sax_parse stop and report failure.
      if (flag_ || awaiting_flag_) return false;  // the key twice
      awaiting_flag_ = true;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool expecting_flag() const { return depth_ == 1 && awaiting_flag_; }

  // Any value other than a boolean under the key, or a top level that is no object, ends
  // the reading.
  bool scalar() const { return depth_ > 0 && !expecting_flag(); }
  bool open(bool is_object) {
    // Refuses an object or array right after the key, and an array at the top. For example, [true]
    // fails at its first bracket.
    if (expecting_flag() || (depth_ == 0 && !is_object)) return false;
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  int depth_ = 0;
  bool awaiting_flag_ = false;
  std::optional<bool> flag_;
};

}  // namespace

// A failed config folder result gives a path joined onto ".", not an error.
std::string prefs_path(const Result<std::string>& config_folder) {
  return platform::join_path(config_folder.value_or("."), "prefs.json");
}

Result<UserPrefs> user_prefs_visitor(std::string_view json_text) {
  UserPrefsVisitor visitor;
  // The misread check runs first because the parser would otherwise accept a byte-order mark or
  // stop reading at a NUL.
  if (json_reader_would_misread(json_text) || !nlohmann::json::sax_parse(json_text, &visitor) ||
      !visitor.flag()) {
    return Failure("prefs.json holds no single boolean auto_start_live_guard");
  }
  return UserPrefs{*visitor.flag()};
}

namespace {

// The flag that `contents`, as read_data_file gives them, hold: false whenever they hold none.
bool auto_start_flag(const Result<std::optional<std::string>>& contents) {
  // No file and a read error both give false, just as text without a valid flag does.
  if (!contents || !*contents) return false;
  auto prefs = user_prefs_visitor(**contents);
  return prefs && prefs->auto_start_live_guard;
}

}  // namespace

bool load_prefs(const Result<std::string>& config_folder) {
  return auto_start_flag(platform::read_data_file(prefs_path(config_folder), MaxDataFileBytes));
}

std::string prefs_file_text(const UserPrefs& prefs) {
  JsonWriter writer(JsonWriter::Style::Pretty);
  writer.begin_object().key(AutoStartKey).boolean(prefs.auto_start_live_guard).end_object();
  return writer.take();
}

Result<std::string> set_auto_start_live_guard(const Result<std::string>& config_folder,
                                              bool enabled) {
  std::string path = prefs_path(config_folder);
  // Unlike in history_path, a failure to create the folder is reported here.
  if (auto created = platform::create_data_folder(platform::parent_folder(path)); !created) {
    return Failure("Failed to create config dir: " + created.error());
  }
  auto change = platform::lock_for_change(path);
  if (!change) return Failure("Failed to write prefs: " + change.error());
  UserPrefs prefs{auto_start_flag(change->read(MaxDataFileBytes))};
  prefs.auto_start_live_guard = enabled;
  if (auto written = change->replace(prefs_file_text(prefs)); !written) {
    return Failure("Failed to write prefs: " + written.error());
  }
  // The reply states the requested setting, which is now the stored one.
  return std::string(enabled ? "Auto-start enabled" : "Auto-start disabled");
}

}  // namespace history
