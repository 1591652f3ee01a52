// A pasted thread is checked on the main thread, so the check must stay linear in the length
// of an ordinary long thread: four times the messages may take at most about four times as
// long.
#include <string>

#include "bench.h"
#include "scanner/conversation_check.h"

namespace {

// An e-mail thread of `messages` replies, each with a header, a name, an address of its own,
// a link, an amount and a place.
std::string long_thread(int messages) {
  std::string thread;
  for (int i = 0; i < messages; ++i) {
    const std::string n = std::to_string(i);
    thread += "From: Sender " + n + " <sender" + n + "@mail" + n +
              ".example>\nSent: Monday\nHello, my name is Alex Morgan and I live in canada. "
              "Please pay 50 usd through [the portal](https://portal.example/pay/" +
              n + ") or <a href=\"https://portal.example/" + n +
              "\">our page</a> before Friday. Regards, Alex\n";
  }
  return thread;
}

bench::Registration conversation_figure("conversation_check_4x_thread_vs_4x_time", 1.5, [] {
  const std::string small = long_thread(500);
  const std::string large = long_thread(2000);
  const double small_seconds =
      bench::median_seconds([&] { bench::keep(scanner::parse_conversation(small)); });
  const double large_seconds =
      bench::median_seconds([&] { bench::keep(scanner::parse_conversation(large)); });
  return large_seconds / (4 * small_seconds);
});

}  // namespace
