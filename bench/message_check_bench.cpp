// Checking a message must cost at most three of the one ICU lower-casing pass that any check
// of its text would need, for a short message and for a huge one alike.
#include <unicode/ucasemap.h>

#include <memory>

#include "bench.h"
#include "scanner/message_check.h"

namespace {

// One plain pass of ICU's root-locale lower-casing over the text, into a buffer of its own.
std::string icu_lower_case(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  static const std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(
      ucasemap_open("", 0, &status), &ucasemap_close);
  std::string lowered(text.size() + text.size() / 2 + 16, '\0');
  const int32_t length =
      ucasemap_utf8ToLower(map.get(), lowered.data(), static_cast<int32_t>(lowered.size()),
                           text.data(), static_cast<int32_t>(text.size()), &status);
  lowered.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
  return lowered;
}

std::string message_of(std::size_t bytes) {
  const std::string paragraph =
      "Dear customer, FINAL NOTICE! Your account will be suspended unless you verify your "
      "account today. Click here to verify at http://secure-login.example.tk or call "
      "+65 9123 4567. Pay the release fee with an iTunes gift card, reply to "
      "support.team@example.com and quote S1234567D and card 4111111111111111. Café déjà vu, "
      "merci beaucoup — ÀÉÎÕÜ naïve façade!! ";
  std::string message;
  while (message.size() < bytes) message += paragraph;
  std::size_t end = bytes;  // cut on a character boundary
  while ((static_cast<unsigned char>(message[end]) & 0xC0) == 0x80) --end;
  message.resize(end);
  return message;
}

double check_over_lower_case(std::size_t bytes, int checks_per_run) {
  const std::string message = message_of(bytes);
  return bench::compare_seconds(
             [&] {
               for (int i = 0; i < checks_per_run; ++i)
                 bench::keep(scanner::check_message(message));
             },
             [&] {
               for (int i = 0; i < checks_per_run; ++i) bench::keep(icu_lower_case(message));
             })
      .ratio;
}

bench::Registration message_check_figure("check_message_4kib_vs_lowercase", 3,
                                         [] { return check_over_lower_case(4096, 200); });

bench::Registration huge_message_figure("check_message_16mib_vs_lowercase", 3,
                                        [] { return check_over_lower_case(16 << 20, 1); });

}  // namespace
