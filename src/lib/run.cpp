#include "lib/run.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "config/app_context.h"
#include "lib/handle_invoke.h"
#include "platform/fatal.h"
#include "platform/files.h"
#include "shell/app_builder.h"

namespace {

constexpr std::size_t ContextThreadStackBytes = 8 * 1024 * 1024;

// Builds the context on a thread of its own with an 8 MiB stack and waits for it.
AppContext context_from_thread() {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, ContextThreadStackBytes);
  std::optional<AppContext> context;
  pthread_t thread;
  int failure = pthread_create(
      &thread, &attributes,
      [](void* slot) -> void* {
        static_cast<std::optional<AppContext>*>(slot)->emplace(call_build_app_context());
        return nullptr;
      },
      &context);
  pthread_attr_destroy(&attributes);
  if (failure != 0) {
    platform::fatal("unable to create thread with 8MiB stack: " + platform::os_error_text(failure));
  }
  pthread_join(thread, nullptr);
  return std::move(*context);
}

}  // namespace

void run() {
  shell::AppBuilder builder = shell::AppBuilder::with_defaults();
  builder.plugin(shell::opener_plugin());
  builder.plugin(shell::dialog_plugin());
  builder.invoke_handler(invoke_handler_closure);
  AppContext context = context_from_thread();
  auto app = builder.build(std::move(context));
  if (!app) platform::fatal("error while running the application: " + app.error());
  int exit_code = app->run();
  std::fflush(stdout);
  // Every command has written its files before replying: nothing is left to clean up.
  _exit(exit_code);
}
