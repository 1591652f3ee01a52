/*
 * check_url and check_message each read one text argument. Each rejects with the reader's refusal
 * text when it is missing or invalid, and otherwise replies the scanner's record as compact JSON.
 */
#include "lib/commands.h"
#include "scanner/link_check.h"
#include "scanner/message_check.h"

namespace commands {

void check_url(InvokeRequest& request) {
  const auto url = text_argument(request, "url");
  if (!url) return reply_rejection(request, url.error());
  reply_record(request, scanner::check_url(*url));
}

void check_message(InvokeRequest& request) {
  const auto message = text_argument(request, "message");
  if (!message) return reply_rejection(request, message.error());
  reply_record(request, scanner::check_message(*message));
}

}  // namespace commands
