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

void EventHub::deliver_all(WebKitWebView* web_view,
                           const std::vector<std::pair<std::string, std::string>>& events) {
  if (web_view == nullptr) return;
  std::vector<std::string> scripts;
  for (const auto& [event, payload_json] : events) {
    for (const Listener& listener : listeners_) {
      if (listener.event != event) continue;
      scripts.push_back(event_delivery_script(listener.handler, event, listener.id, payload_json));
    }
  }
  if (scripts.empty()) return;
  std::string script = joined_delivery_scripts(scripts);
  webkit_web_view_evaluate_javascript(web_view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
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

std::string joined_delivery_scripts(const std::vector<std::string>& scripts) {
  std::string joined;
  for (const std::string& script : scripts) {
    joined += "try { " + script + "; } catch (error) { console.error(error); }\n";
  }
  return joined;
}

bool PendingEvents::add(std::string event, std::string payload_json) {
  std::lock_guard lock(mutex_);
  events_.emplace_back(std::move(event), std::move(payload_json));
  return events_.size() == 1;
}

std::vector<std::pair<std::string, std::string>> PendingEvents::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(events_, {});
}

}  // namespace shell
