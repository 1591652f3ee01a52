// The link check: a purely textual judgement of one web link; it never opens the link.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/json_writer.h"

namespace scanner {

struct UrlCheckResult {
  bool safe = false;
  std::optional<std::string> reason;  // the first finding when the link is judged unsafe
  int risk_score = 0;                 // capped at 100
  std::vector<std::string> findings;  // in rule order
  std::optional<std::string> error;
};

// Never fails: every text yields a record; a blank one carries the error "URL is empty".
UrlCheckResult check_url(std::string_view url);

void write_json(JsonWriter& writer, const UrlCheckResult& result);

}  // namespace scanner
