// The test build: WebKitWebDriver may drive the window, and SIGUSR1 makes the back end emit a
// test event from a thread of its own, as a background worker would; SIGUSR2 emits a burst of
// Live Guard events the same way, and choosers can be answered from a queue.
#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <system_error>
#include <thread>

#include "shell/automation.h"
#include "shell/shell_state.h"

namespace shell {

namespace {

void on_close(WebKitWebView*, gpointer data) {
  auto& shell = *static_cast<ShellState*>(data);
  if (shell.window != nullptr) gtk_widget_destroy(GTK_WIDGET(shell.window));
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto& shell = *static_cast<ShellState*>(data);
  if (shell.web_view != nullptr) {
    g_signal_connect(shell.web_view, "close", G_CALLBACK(on_close), &shell);
  }
  return shell.web_view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "quorvane");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

// Emits from a thread of its own, as a back-end worker does; from the main loop while no thread
// can be started, so that the signal still gives its events.
void emit_from_a_thread(const std::function<void()>& emit) {
  try {
    std::thread(emit).detach();
  } catch (const std::system_error&) {
    emit();
  }
}

gboolean on_test_signal(gpointer data) {
  AppHandle app = app_handle(*static_cast<ShellState*>(data));
  emit_from_a_thread([app] { app.emit("quorvane-test://back-end-event", R"({"from":"worker"})"); });
  return G_SOURCE_CONTINUE;
}

// 1,000 events, as a busy Downloads folder gives at once: each file announced, then its
// verdict, for files of their own (under a folder numbered by burst) so that every event
// changes the log.
constexpr int BurstFiles = 500;

gboolean on_burst_signal(gpointer data) {
  AppHandle app = app_handle(*static_cast<ShellState*>(data));
  static int bursts = 0;
  const std::string folder = "/burst/" + std::to_string(++bursts) + "/file-";
  emit_from_a_thread([app, folder] {
    for (int file = 0; file < BurstFiles; ++file) {
      const std::string path = "\"" + folder + std::to_string(file) + ".txt\"";
      app.emit("new-file-detected", "{\"path\":" + path + "}");
      app.emit("auto-scan-result",
               "{\"path\":" + path +
                   ",\"safe\":true,\"threat\":null,\"confidence\":null,\"risk_score\":0,"
                   "\"findings\":[],\"scanned_types\":[],\"file_hash\":null,\"error\":null}");
    }
  });
  return G_SOURCE_CONTINUE;
}

}  // namespace

std::optional<std::string> queued_chooser_answer() {
  const char* queue = std::getenv("QUORVANE_TEST_CHOOSER_ANSWERS");
  if (queue == nullptr || queue[0] == '\0') return std::nullopt;
  std::ifstream in(queue);
  std::string answer;
  if (!std::getline(in, answer)) return std::nullopt;
  std::stringstream rest;
  rest << in.rdbuf();
  in.close();
  std::ofstream(queue, std::ios::trunc) << rest.str();
  return answer;
}

void prepare_automation(ShellState& shell) {
  webkit_web_context_set_automation_allowed(shell.web_context, TRUE);
  g_signal_connect(shell.web_context, "automation-started", G_CALLBACK(on_automation_started),
                   &shell);
  g_unix_signal_add(SIGUSR1, on_test_signal, &shell);
  g_unix_signal_add(SIGUSR2, on_burst_signal, &shell);
}

bool web_view_controlled_by_automation() { return true; }

bool record_opened_address(const std::string& uri) {
  const char* log = g_getenv("QUORVANE_AUTOMATION_OPENED_LOG");
  if (log == nullptr || *log == '\0') return false;
  FILE* file = std::fopen(log, "a");
  if (file == nullptr) return false;
  std::fprintf(file, "%s\n", uri.c_str());
  std::fclose(file);
  return true;
}

}  // namespace shell
