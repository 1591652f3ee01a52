/*
 * Keeps the page's event listeners in a vector and turns each delivery into JavaScript evaluated
 * in the web view, which calls the page's registered callback by its numeric id. A single event
 * runs one script for each matching listener. A batch gathered by PendingEvents becomes one script
 * whose argument is a JSON text of [handler, value] pairs. Only PendingEvents is shared across
 * threads, and its mutex guards it; the hub itself is used on the main thread.
 */
#include "shell/event_hub.h"

#include <algorithm>

#include "ipc/json_writer.h"

namespace shell {

// Ids start at 1, grow with each call and are never reused. Registering the same event and handler
// twice makes two listeners, and each of them receives the event.
std::uint64_t EventHub::listen(std::string event, std::string window_label, std::uint64_t handler) {
  std::uint64_t id = next_id_++;
  listeners_.push_back({id, std::move(event), std::move(window_label), handler});
  return id;
}

void EventHub::unlisten(std::string_view event, std::uint64_t id) {
  // Removes only a listener whose id and event both match. A mismatched event name leaves the
  // listener in place, and an unknown id does nothing.
  std::erase_if(listeners_, [&](const Listener& l) { return l.id == id && l.event == event; });
}

void EventHub::deliver(WebKitWebView* web_view, std::string_view event,
                       std::string_view payload_json, std::string_view window_label) {
  if (web_view == nullptr) return;
  for (const Listener& listener : listeners_) {
    if (listener.event != event) continue;
    // An empty label reaches every listener of the event; otherwise only those registered with
    // that label are reached.
    if (!window_label.empty() && listener.window_label != window_label) continue;
    std::string script = event_delivery_script(listener.handler, event, listener.id, payload_json);
    // The script is sent without a completion callback, so a failing script is not reported here.
    webkit_web_view_evaluate_javascript(web_view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }
}

void EventHub::deliver_all(WebKitWebView* web_view,
                           const std::vector<std::pair<std::string, std::string>>& events) {
  if (web_view == nullptr) return;
  std::vector<Delivery> deliveries;
  for (const auto& [event, payload_json] : events) {
    for (const Listener& listener : listeners_) {
      if (listener.event != event) continue;
      // Window labels play no part in a batch. Entries follow the order of the events and, within
      // each event, the order of the listeners. Delivery keeps views into events and listeners_,
      // which stay valid until the script is built below.
      deliveries.push_back({listener.handler, event, listener.id, payload_json});
    }
  }
  // When no listener matches, no script is evaluated at all.
  if (deliveries.empty()) return;
  std::string script = batched_delivery_script(deliveries);
  webkit_web_view_evaluate_javascript(web_view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void EventHub::clear() { listeners_.clear(); }

namespace {

// {"event":…,"id":…,"payload":…}, the value a listener's callback is given.
void append_event_value(std::string& text, std::string_view event, std::uint64_t listener_id,
                        std::string_view payload_json) {
  text += "{\"event\":";
  append_json_string(text, event);
  text += ",\"id\":" + std::to_string(listener_id) + ",\"payload\":";
  text.append(payload_json);
  text += '}';
}

}  // namespace

std::string event_delivery_script(std::uint64_t handler, std::string_view event,
                                  std::uint64_t listener_id, std::string_view payload_json) {
  // Handler 7, event "x", listener 3 and payload 1 give run_callback(7,
  // {"event":"x","id":3,"payload":1}); the payload is inserted as it is, so it must already be
  // valid JSON.
  std::string script = "window.__QUORVANE_IPC__.run_callback(" + std::to_string(handler) + ", ";
  append_event_value(script, event, listener_id, payload_json);
  return script + ")";
}

std::string batched_delivery_script(const std::vector<Delivery>& deliveries) {
  std::string batch = "[";
  for (const Delivery& delivery : deliveries) {
    // Adds a comma before every entry except the first, since a size of 1 means only "[" has been
    // written so far.
    if (batch.size() > 1) batch += ',';
    batch += '[' + std::to_string(delivery.handler) + ',';
    append_event_value(batch, delivery.event, delivery.listener_id, delivery.payload_json);
    batch += ']';
  }
  batch += ']';
  std::string script = "window.__QUORVANE_IPC__.run_callbacks(";
  // The whole batch is quoted as one JSON string literal, so the page receives text to parse
  // rather than code to run.
  append_json_string(script, batch);
  return script + ")";
}

bool PendingEvents::add(std::string event, std::string payload_json) {
  std::lock_guard lock(mutex_);
  events_.emplace_back(std::move(event), std::move(payload_json));
  // True only when the queue was empty before the add: three adds in a row return true, false and
  // false, until take() empties the queue.
  return events_.size() == 1;
}

std::vector<std::pair<std::string, std::string>> PendingEvents::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(events_, {});
}

}  // namespace shell
