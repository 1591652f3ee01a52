// The file-dialog plugin: native file and folder choosers and message boxes. Each dialog
// answers its call when the user closes it, so the event loop keeps running meanwhile.
#include "ipc/json_writer.h"
#include "platform/path_names.h"
#include "shell/automation.h"
#include "shell/shell_state.h"

namespace shell {

namespace {

// The options object the page passes, or an empty one.
nlohmann::json options_of(const InvokeRequest& request) {
  auto found = request.payload.find("options");
  // A missing "options" key and a non-object value both give an empty object, so the option
  // readers below never meet a null or a wrong type.
  if (found != request.payload.end() && found->is_object()) return *found;
  return nlohmann::json::object();
}

// Returns "" both for a missing key and for any non-string value, so callers treat an empty text
// as unset: {"title": 5} reads as no title.
std::string text_option(const nlohmann::json& options, const char* key) {
  auto found = options.find(key);
  return found != options.end() && found->is_string() ? found->get<std::string>() : "";
}

// True only for a JSON boolean true; the string "true" or the number 1 reads as false.
bool flag_option(const nlohmann::json& options, const char* key) {
  auto found = options.find(key);
  return found != options.end() && found->is_boolean() && found->get<bool>();
}

// "png" matches "*.png" in any letter case; "*" matches every file.
std::string extension_pattern(const std::string& extension) {
  if (extension == "*") return "*";
  std::string pattern = "*.";
  // Each ASCII letter becomes a bracket pair holding both cases, and any other character is copied
  // as it is, so "Png" becomes "*.[pP][nN][gG]" and "tar.gz" becomes "*.[tT][aA][rR].[gG][zZ]".
  for (char c : extension) {
    if (g_ascii_isalpha(c)) {
      pattern += '[';
      pattern += g_ascii_tolower(c);
      pattern += g_ascii_toupper(c);
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

// Each object entry of "filters" becomes one filter, added in array order. A non-object entry is
// skipped. An entry without a usable "extensions" array still adds a filter that has a name but no
// patterns.
void add_filters(GtkFileChooser* chooser, const nlohmann::json& options) {
  auto filters = options.find("filters");
  if (filters == options.end() || !filters->is_array()) return;
  for (const nlohmann::json& entry : *filters) {
    if (!entry.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text_option(entry, "name").c_str());
    if (auto extensions = entry.find("extensions");
        extensions != entry.end() && extensions->is_array()) {
      for (const nlohmann::json& extension : *extensions) {
        if (extension.is_string()) {
          gtk_file_filter_add_pattern(filter,
                                      extension_pattern(extension.get<std::string>()).c_str());
        }
      }
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// Allocated on the heap in open_chooser and deleted by on_chooser_response. It keeps the request
// to answer, and whether several paths were asked for, alive while the dialog is open.
struct PendingChooser {
  InvokeRequest request;
  bool multiple;
};

// The reply text is JSON. With a single selection it is one path string, or the literal null when
// nothing was chosen. With multiple selection it is an array, which is empty when no file is
// selected.
std::string chosen_paths_json(GtkFileChooser* chooser, bool multiple) {
  JsonWriter json;
  if (!multiple) {
    char* path = gtk_file_chooser_get_filename(chooser);
    if (path == nullptr) return "null";
    json.string(platform::path_text(path));
    g_free(path);
    return json.take();
  }
  GSList* paths = gtk_file_chooser_get_filenames(chooser);
  json.begin_array();
  for (GSList* item = paths; item != nullptr; item = item->next) {
    json.string(platform::path_text(static_cast<const char*>(item->data)));
  }
  json.end_array();
  g_slist_free_full(paths, g_free);
  return json.take();
}

// Runs on the dialog's response. Any response other than accept, such as cancel or close, replies
// with nothing. It then frees the pending state and drops the reference taken by
// gtk_file_chooser_native_new, so neither may be used afterwards.
void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingChooser*>(data);
  if (response == GTK_RESPONSE_ACCEPT) {
    reply_json(pending->request, chosen_paths_json(GTK_FILE_CHOOSER(dialog), pending->multiple));
  } else {
    reply_nothing(pending->request);  // cancelled
  }
  delete pending;
  g_object_unref(dialog);
}

// When an answer is queued, no dialog opens: an empty answer replies as a cancel, and any other
// answer is replied as one path string, even when several paths were asked for. Otherwise the
// request is moved into the pending state, which leaves the caller's request empty after return.
void open_chooser(ShellState& shell, InvokeRequest& request, GtkFileChooserAction action) {
  if (std::optional<std::string> answer = queued_chooser_answer()) {
    if (answer->empty()) return reply_nothing(request);
    JsonWriter json;
    json.string(platform::path_text(*answer));
    return reply_json(request, json.take());
  }
  nlohmann::json options = options_of(request);
  const bool directory = flag_option(options, "directory");
  // The directory flag turns only an open into a folder chooser; a save ignores it.
  if (action == GTK_FILE_CHOOSER_ACTION_OPEN && directory) {
    action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  }
  std::string title = text_option(options, "title");
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.empty() ? nullptr : title.c_str(), shell.window, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // A save never allows several selections, whatever "multiple" says.
  const bool multiple = action != GTK_FILE_CHOOSER_ACTION_SAVE && flag_option(options, "multiple");
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE)
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // An existing folder becomes the start folder. For a save, any other path gives only its last
  // component as the proposed name, so "/tmp/out/report.txt" proposes "report.txt". For an open,
  // such a path preselects that file.
  if (std::string start = text_option(options, "defaultPath"); !start.empty()) {
    if (g_file_test(start.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, start.c_str());
    } else if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
      char* name = g_path_get_basename(start.c_str());
      gtk_file_chooser_set_current_name(chooser, name);
      g_free(name);
    } else {
      gtk_file_chooser_set_filename(chooser, start.c_str());
    }
  }
  add_filters(chooser, options);
  // The request moves here; from now on only the response handler answers it.
  auto* pending = new PendingChooser{std::move(request), multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// Any kind other than "warning" or "error", a missing kind included, shows as information.
GtkMessageType message_type(const std::string& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

// Rejects at once when the message argument cannot be read. Otherwise it replies true only when
// the OK button answered, and false for any other response, such as closing the box.
void show_message(ShellState& shell, InvokeRequest& request) {
  auto message = text_argument(request, "message");
  if (!message) return reply_rejection(request, message.error());
  const nlohmann::json& payload = request.payload;
  // The message goes through "%s", so a percent sign in it is shown as it is rather than read as a
  // format directive.
  GtkWidget* dialog = gtk_message_dialog_new(shell.window, GTK_DIALOG_MODAL,
                                             message_type(text_option(payload, "kind")),
                                             GTK_BUTTONS_OK, "%s", message->c_str());
  if (std::string title = text_option(payload, "title"); !title.empty()) {
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  }
  auto* pending = new InvokeRequest(std::move(request));
  g_signal_connect(dialog, "response",
                   G_CALLBACK(+[](GtkDialog* box, gint response, gpointer data) {
                     auto* call = static_cast<InvokeRequest*>(data);
                     reply_json(*call, response == GTK_RESPONSE_OK ? "true" : "false");
                     delete call;
                     gtk_widget_destroy(GTK_WIDGET(box));
                   }),
                   pending);
  gtk_widget_show(dialog);
}

// An unknown command is rejected with the full plugin:dialog|name text, matching the form dispatch
// uses.
void handle_dialog_command(ShellState& shell, std::string_view command, InvokeRequest& request) {
  if (command == "open") return open_chooser(shell, request, GTK_FILE_CHOOSER_ACTION_OPEN);
  if (command == "save") return open_chooser(shell, request, GTK_FILE_CHOOSER_ACTION_SAVE);
  if (command == "message") return show_message(shell, request);
  reply_rejection(request, "Command plugin:dialog|" + std::string(command) + " not found");
}

}  // namespace

Plugin dialog_plugin() { return Plugin{"dialog", "", handle_dialog_command}; }

}  // namespace shell
