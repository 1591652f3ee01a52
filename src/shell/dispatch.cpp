// Where a call goes: plugin commands after the window's permission check, the rest to the
// application's command handler.
#include <memory>

#include "platform/known_folders.h"
#include "shell/event_plugin.h"
#include "shell/shell_state.h"

namespace shell {

namespace {

// Settles the call as a failure whose body is the message.
void reject(InvokeResolver& resolver, std::string message) {
  resolver(InvokeReply{false, std::move(message)});
}

}  // namespace

void dispatch_call(ShellState& shell, std::string command, nlohmann::json payload,
                   bool payload_is_bytes, InvokeResolver resolver) {
  // The request takes a copy of command, because command is still used below for the prefix check
  // and for error texts.
  InvokeRequest request{command, std::move(payload), payload_is_bytes, resolver, app_handle(shell)};
  constexpr std::string_view prefix = "plugin:";
  if (!command.starts_with(prefix)) {
    // Application commands wait their turn on the command thread; the window goes on meanwhile.
    shell.commands.post([&shell, request = std::move(request)]() mutable {
      // The resolver and the name are copied out before the request moves into the handler, so a
      // rejection can still be sent when the handler returns false.
      InvokeResolver resolver = request.resolver;
      std::string name = request.command;
      if (!shell.invoke_handler(std::move(request)))
        reject(resolver, "Command " + name + " not found");
    });
    return;
  }
  if (!command_allowed(shell.context.permissions, command)) {
    return reject(resolver, "Command " + command + " is not allowed for the window " +
                                std::string(shell.context.window.label) + " by its permissions");
  }
  // "plugin:dialog|open" gives the plugin "dialog" and the command "open". With no bar, the plugin
  // name is all the rest and the command is empty.
  std::string_view rest = std::string_view(command).substr(prefix.size());
  std::size_t bar = rest.find('|');
  std::string_view plugin_name = rest.substr(0, bar);
  std::string_view plugin_command = bar == std::string_view::npos ? "" : rest.substr(bar + 1);
  // The event plugin is matched before the registered plugins, so a registered plugin with the
  // same name never receives calls.
  if (plugin_name == EventPluginName) {
    return handle_event_command(shell, plugin_command, request);
  }
  for (const Plugin& plugin : shell.plugins) {
    if (plugin.name == plugin_name) return plugin.handle(shell, plugin_command, request);
  }
  reject(resolver, "Command " + command + " not found");
}

// The returned handle keeps a raw pointer to shell, so it is valid only while the shell lives.
AppHandle app_handle(ShellState& shell) {
  AppHandle app;
  ShellState* state = &shell;
  // Events that gather while the main loop is busy go to the page together.
  app.emit = [state](const std::string& event, const std::string& payload_json) {
    // Only the first event added to an empty queue schedules a delivery; later ones ride along
    // until take() empties the queue on the main loop.
    if (!state->emitted.add(event, payload_json)) return;
    run_on_main_loop(
        [state] { state->events.deliver_all(state->web_view, state->emitted.take()); });
  };
  std::string_view identifier = shell.context.identifier;
  app.app_config_folder = [identifier] { return platform::app_config_folder(identifier); };
  return app;
}

// On the thread that owns the default context, work runs at once. Elsewhere it is queued as a
// one-shot idle source at default priority, whose destroy callback frees the heap copy of work
// after it has run or when the source is dropped.
void run_on_main_loop(std::function<void()> work) {
  if (g_main_context_is_owner(g_main_context_default())) return work();
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

}  // namespace shell
