// The message check: scam language and pressure signs in a pasted message, plus the
// sensitive data it exposes, shown masked. The message is neither sent anywhere nor kept.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/json_writer.h"

namespace scanner {

struct MessageCheckResult {
  bool safe = false;
  int risk_score = 0;  // clamped to 0..100
  std::string verdict;
  std::vector<std::string> categories;  // distinct; their order carries no meaning
  std::vector<std::string> findings;    // phrases in table order, then signs in rule order
  std::string suggested_action;
  std::vector<std::string> sensitive_data;
  std::string note;
  std::optional<std::string> error;
};

// Support page named in the advice for tech-support scams.
inline constexpr std::string_view MicrosoftSupportPage = "https://support.microsoft.com";

// Never fails: every text yields a record; a blank one carries an error.
MessageCheckResult check_message(std::string_view message);

void write_json(JsonWriter& writer, const MessageCheckResult& result);

}  // namespace scanner
