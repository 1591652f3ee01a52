#include "shell/event_hub.h"

#include <algorithm>

#include "ipc/json_writer.h"

namespace shell {

std::uint64_t EventHub::listen(std::string event, std::string window_label, std::uint64_t handler) {
  std::uint64_t id = next_id_++;
  listeners_.push_back({id, std::move(event), std::move(window_label), handler});
  return id;
}

void EventHub::unlisten(std::string_view event, std::uint64_t id) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.id == id && l.event == event; });
}

void EventHub::deliver(WebKitWebView* web_view, std::string_view event,
                       std::string_view payload_json, std::string_view window_label) {
  if (web_view == nullptr) return;
  for (const Listener& listener : listeners_) {
    if (listener.event != event) continue;
    if (!window_label.empty() && listener.window_label != window_label) continue;
    std::string script = event_delivery_script(listener.handler, event, listener.id, payload_json);
    webkit_web_view_evaluate_javascript(web_view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }
}

void EventHub::clear() { listeners_.clear(); }

std::string event_delivery_script(std::uint64_t handler, std::string_view event,
                                  std::uint64_t listener_id, std::string_view payload_json) {
  std::string script =
      "window.__QUORVANE_IPC__.run_callback(" + std::to_string(handler) + ", {\"event\":";
  append_json_string(script, event);
  script += ",\"id\":" + std::to_string(listener_id) + ",\"payload\":";
  script.append(payload_json);
  return script + "})";
}

}  // namespace shell
