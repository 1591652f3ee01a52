#include "shell/app_builder.h"

#include "config/content_security_policy.h"
#include "platform/fatal.h"
#include "shell/asset_scheme.h"
#include "shell/automation.h"
#include "shell/invoke_key.h"
#include "shell/main_window.h"
#include "shell/page_scripts.h"
#include "shell/shell_state.h"

namespace shell {

namespace {

void on_activate(GtkApplication*, gpointer data) {
  auto& shell = *static_cast<ShellState*>(data);
  if (shell.window != nullptr) return;  // one window for the life of the process
  if (auto created = create_main_window(shell); !created) {
    platform::fatal("Failed to setup app: " + created.error());
  }
}

}  // namespace

AppBuilder AppBuilder::with_defaults() {
  AppBuilder builder;
  builder.invoke_key_ = draw_invoke_key();
  builder.page_scripts_.push_back(bridge_script(builder.invoke_key_));
  return builder;
}

AppBuilder& AppBuilder::plugin(Plugin plugin) {
  if (!plugin.page_script.empty()) page_scripts_.push_back(plugin.page_script);
  plugins_.push_back(std::move(plugin));
  return *this;
}

AppBuilder& AppBuilder::invoke_handler(InvokeHandler handler) {
  invoke_handler_ = std::move(handler);
  return *this;
}

Result<App> AppBuilder::build(AppContext context) {
  if (!gtk_init_check(nullptr, nullptr)) return Failure("cannot open the display");
  // The shell's state lives as long as the process: the event loop refers to it until exit.
  auto* state = new ShellState{};
  state->context = std::move(context);
  state->invoke_key = std::move(invoke_key_);
  state->page_scripts = std::move(page_scripts_);
  state->plugins = std::move(plugins_);
  state->invoke_handler = std::move(invoke_handler_);
  for (const std::string& script : state->page_scripts) {
    state->page_script_hashes.push_back(script_hash_source(script));
  }
  const std::string identifier(state->context.identifier);
  // The window's class is the application identifier, which the desktop entry's StartupWMClass
  // names, so that a desktop ties the window to its entry.
  gdk_set_program_class(identifier.c_str());
  // Copies run side by side: no single-instance guard.
  state->application = gtk_application_new(identifier.c_str(), G_APPLICATION_NON_UNIQUE);
  state->web_context = webkit_web_context_new();
  register_page_scheme(*state);
  prepare_automation(*state);
  g_signal_connect(state->application, "activate", G_CALLBACK(on_activate), state);
  return App(*state);
}

int App::run() {
  // No command-line options: the loop sees no arguments.
  return g_application_run(G_APPLICATION(state_->application), 0, nullptr);
}

}  // namespace shell
