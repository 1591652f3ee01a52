// The page's event listeners and the delivery of events to them.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

class EventHub {
 public:
  // Registers the page's callback `handler` for the event; returns the listener's id.
  std::uint64_t listen(std::string event, std::string window_label, std::uint64_t handler);
  void unlisten(std::string_view event, std::uint64_t id);
  // Delivers to every listener of the event, or only to those of one window when the label
  // is given. Main thread only.
  void deliver(WebKitWebView* web_view, std::string_view event, std::string_view payload_json,
               std::string_view window_label = {});
  // The page was left: its callbacks are gone with it.
  void clear();

 private:
  struct Listener {
    std::uint64_t id;
    std::string event;
    std::string window_label;
    std::uint64_t handler;
  };
  std::vector<Listener> listeners_;
  std::uint64_t next_id_ = 1;
};

// The script that runs one page callback with {event, id, payload}.
std::string event_delivery_script(std::uint64_t handler, std::string_view event,
                                  std::uint64_t listener_id, std::string_view payload_json);

}  // namespace shell
