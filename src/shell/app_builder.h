// The web-view shell as start-up sees it: a builder that takes plugins and the command
// handler, and the application it builds from the context, whose event loop runs the window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_context.h"
#include "ipc/invoke_request.h"
#include "platform/result.h"

namespace shell {

struct ShellState;

// A plugin answers the commands "plugin:{name}|{command}"; its page script, if any, is
// injected into the page with the shell's own.
struct Plugin {
  std::string name;
  std::string page_script;
  void (*handle)(ShellState& shell, std::string_view command, InvokeRequest& request);
};

Plugin opener_plugin();
Plugin dialog_plugin();

// Returns false for a name that is no command; the shell then answers "Command {} not found".
using InvokeHandler = std::function<bool(InvokeRequest)>;

class App {
 public:
  explicit App(ShellState& state) : state_(&state) {}
  // Runs the event loop on the calling thread; the window `main` is created when the loop is
  // ready. Returns the loop's exit code once the window has closed.
  int run();

 private:
  ShellState* state_;
};

class AppBuilder {
 public:
  // Draws the invoke key and prepares the shell's own page scripts.
  static AppBuilder with_defaults();

  AppBuilder& plugin(Plugin plugin);
  AppBuilder& invoke_handler(InvokeHandler handler);
  // Creates the shell's managers and its event loop; fails when there is no display.
  Result<App> build(AppContext context);

 private:
  AppBuilder() = default;
  std::string invoke_key_;
  std::vector<std::string> page_scripts_;
  std::vector<Plugin> plugins_;
  InvokeHandler invoke_handler_;
};

}  // namespace shell
