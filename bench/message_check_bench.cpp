// Checking a message must cost at most ten of the one lower-casing pass that any check of
// its text needs anyway.
#include "bench.h"
#include "platform/unicode.h"
#include "scanner/message_check.h"

namespace {

std::string four_kib_message() {
  const std::string paragraph =
      "Dear customer, FINAL NOTICE! Your account will be suspended unless you verify your "
      "account today. Click here to verify at http://secure-login.example.tk or call "
      "+65 9123 4567. Pay the release fee with an iTunes gift card, reply to "
      "support.team@example.com and quote S1234567D and card 4111111111111111. Café déjà vu, "
      "merci beaucoup — ÀÉÎÕÜ naïve façade!! ";
  std::string message;
  while (message.size() < 4096) message += paragraph;
  std::size_t end = 4096;  // cut on a character boundary
  while ((static_cast<unsigned char>(message[end]) & 0xC0) == 0x80) --end;
  message.resize(end);
  return message;
}

bench::Registration message_check_figure("check_message_4kib_vs_lowercase", 10, [] {
  const std::string message = four_kib_message();
  double ours = bench::median_seconds([&] {
    for (int i = 0; i < 200; ++i) bench::keep(scanner::check_message(message));
  });
  double reference = bench::median_seconds([&] {
    for (int i = 0; i < 200; ++i) bench::keep(platform::to_lower(message));
  });
  return ours / reference;
});

}  // namespace
