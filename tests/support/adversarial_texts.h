// Pasted texts built to defeat a careless text check: each is about `bytes` long, and shared by
// the tests (which check what the check finds in them) and the benchmarks (which time it).
#pragma once

#include <cstddef>
#include <string>

namespace adversarial {

// The thread's first message, so that the paste counts as two messages.
inline const std::string FirstMessage = "Hello, this is the bank about your card.\n---\n";

inline std::string repeated_until(std::string text, const std::string& unit, std::size_t bytes) {
  while (text.size() + unit.size() <= bytes) text += unit;
  return text;
}

// Many "<a " with one href at the very end: every anchor looks for its href all the way there,
// and each finds the same link.
inline std::string many_anchor_openings(std::size_t bytes, const std::string& shown = "our page") {
  const std::string last = "href=\"https://x.example\">" + shown + "</a>";
  return repeated_until(FirstMessage, "<a ", bytes - last.size()) + last;
}

// Anchors nested in one another with one "</a>" at the end: every shown text runs to the end.
inline std::string nested_anchors(std::size_t bytes) {
  return repeated_until(FirstMessage, "<a href=\"u\">", bytes - 4) + "</a>";
}

// Every message gives a phone number and names a country, all consistent with each other.
inline std::string phones_and_countries(std::size_t bytes) {
  std::string thread = "Call +65 6123 4567, I am in singapore.";
  return repeated_until(thread, "\n---\nCall +65 6123 4567, I am in singapore.", bytes);
}

// An ordinary long e-mail thread: headers, names, addresses, links, amounts and places.
inline std::string plain_thread(std::size_t bytes) {
  std::string thread;
  for (int i = 0; thread.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    thread += "From: Sender " + n + " <sender" + n + "@mail" + n +
              ".example>\nSent: Monday\nHello, my name is Alex Morgan and I live in canada. "
              "Please pay 50 usd through [the portal](https://portal.example/pay/" +
              n + ") or <a href=\"https://portal.example/" + n +
              "\">our page</a> before Friday. Regards, Alex\n";
  }
  return thread;
}

}  // namespace adversarial
