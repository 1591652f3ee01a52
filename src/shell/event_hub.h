// The page's event listeners and the delivery of events to them.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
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
  // Delivers the events in order, all in one script, so that a burst costs the page one task
  // rather than one for each event. Main thread only.
  void deliver_all(WebKitWebView* web_view,
                   const std::vector<std::pair<std::string, std::string>>& events);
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

// Events emitted on other threads, gathered until the main loop delivers them. Any thread.
class PendingEvents {
 public:
  // Whether the event is the first waiting, so that the caller asks the main loop once.
  bool add(std::string event, std::string payload_json);
  std::vector<std::pair<std::string, std::string>> take();

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
};

// The script that runs one page callback with {event, id, payload}.
std::string event_delivery_script(std::uint64_t handler, std::string_view event,
                                  std::uint64_t listener_id, std::string_view payload_json);

// One run of a page callback in a batch.
struct Delivery {
  std::uint64_t handler;
  std::string_view event;
  std::uint64_t listener_id;
  std::string_view payload_json;
};

// The script that runs several page callbacks in order, handed to the page as one JSON text:
// parsing that costs the page far less than parsing the same calls as script (a burst of a
// thousand Live Guard events is a quarter of a megabyte). A callback that throws does not keep
// the others from running.
std::string batched_delivery_script(const std::vector<Delivery>& deliveries);

}  // namespace shell
