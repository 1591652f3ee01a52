// Runs commands through handle_invoke the way the bridge does, and keeps the reply.
#pragma once

#include <optional>
#include <string>

#include "lib/handle_invoke.h"

struct InvokeOutcome {
  bool handled = false;              // false: the bridge answers "Command {} not found"
  std::optional<InvokeReply> reply;  // set once the command has answered
};

inline InvokeOutcome invoke_command(std::string name, nlohmann::json payload, AppHandle app = {}) {
  InvokeOutcome outcome;
  InvokeRequest request{std::move(name), std::move(payload), false,
                        [&outcome](InvokeReply reply) { outcome.reply = std::move(reply); },
                        std::move(app)};
  outcome.handled = handle_invoke(std::move(request));
  return outcome;
}
