/*
 * Serves the event commands, each of which first needs a non-empty event name. listen registers a
 * page callback, unlisten removes one, and emit or emit_to pass a payload to matching listeners
 * through the shell's EventHub. Each path answers the request once, with an id, with nothing or
 * with a rejection.
 */
#include "shell/event_plugin.h"

#include "shell/shell_state.h"

namespace shell {

namespace {

// A target is a window label, or {"label": ...}; anything else means every window.
std::string target_label(const nlohmann::json& payload) {
  // "main" and {"label":"main"} both give "main". A number, or an object without a string label,
  // gives an empty label.
  auto target = payload.find("target");
  if (target == payload.end()) return "";
  if (target->is_string()) return target->get<std::string>();
  if (target->is_object() && target->contains("label") && (*target)["label"].is_string()) {
    return (*target)["label"].get<std::string>();
  }
  return "";
}

std::string payload_json(const InvokeRequest& request) {
  auto found = request.payload.find("payload");
  // The payload is written out again with dump(). A missing payload becomes null, the same text an
  // explicit null produces.
  return found == request.payload.end() ? "null" : found->dump();
}

Result<std::uint64_t> id_argument(const InvokeRequest& request, std::string_view key) {
  auto found = request.payload.find(key);
  // Only unsigned JSON integers pass; a negative number, a fraction or a numeric string is
  // rejected.
  if (found == request.payload.end() || !found->is_number_unsigned()) {
    return Failure("invalid args `" + std::string(key) + "` for command `" + request.command +
                   "`: expected a listener or callback id");
  }
  return found->get<std::uint64_t>();
}

}  // namespace

void handle_event_command(ShellState& shell, std::string_view command, InvokeRequest& request) {
  auto event = text_argument(request, "event");
  if (!event) return reply_rejection(request, event.error());
  if (event->empty()) return reply_rejection(request, "an event name cannot be empty");

  if (command == "listen") {
    auto handler = id_argument(request, "handler");
    if (!handler) return reply_rejection(request, handler.error());
    std::string label = target_label(request.payload);
    // Without a target, the listener is bound to the label of this window.
    std::uint64_t id = shell.events.listen(
        *event, label.empty() ? std::string(shell.context.window.label) : label, *handler);
    return reply_json(request, std::to_string(id));
  }
  if (command == "unlisten") {
    auto id = id_argument(request, "eventId");
    if (!id) return reply_rejection(request, id.error());
    shell.events.unlisten(*event, *id);
    return reply_nothing(request);
  }
  if (command == "emit") {
    shell.events.deliver(shell.web_view, *event, payload_json(request));
    return reply_nothing(request);
  }
  if (command == "emit_to") {
    std::string label = target_label(request.payload);
    // Unlike emit, emit_to requires a label, because an empty label would make deliver reach every
    // listener.
    if (label.empty()) return reply_rejection(request, "emit_to needs a target window label");
    shell.events.deliver(shell.web_view, *event, payload_json(request), label);
    return reply_nothing(request);
  }
  reply_rejection(request, "Command plugin:event|" + std::string(command) + " not found");
}

}  // namespace shell
