/*
 * Answers the password and conversation commands. check_password and check_consistency each read
 * one text argument and reply a record. generate_password reads length and then useSymbols,
 * rejects at the first invalid one, and replies the generated password as text.
 */
#include "lib/commands.h"
#include "scanner/conversation_check.h"
#include "scanner/password_check.h"
#include "scanner/password_generator.h"

namespace commands {

void check_password(InvokeRequest& request) {
  auto password = text_argument(request, "password");
  if (!password) return reply_rejection(request, password.error());
  reply_record(request, scanner::check_password(*password));
}

void generate_password(InvokeRequest& request) {
  auto length = count_argument(request, "length");
  if (!length) return reply_rejection(request, length.error());
  auto use_symbols = flag_argument(request, "useSymbols");
  if (!use_symbols) return reply_rejection(request, use_symbols.error());
  reply_text(request, scanner::generate_password(*length, *use_symbols));
}

void check_consistency(InvokeRequest& request) {
  auto thread = text_argument(request, "thread");
  if (!thread) return reply_rejection(request, thread.error());
  reply_record(request, scanner::parse_conversation(*thread));
}

}  // namespace commands
