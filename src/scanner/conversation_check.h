// Cross-checking what the sender of a pasted conversation says about themselves across its
// messages, text-only and on the device.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/json_writer.h"

namespace scanner {

constexpr std::uint32_t SafeScoreLimit = 40;
constexpr std::uint32_t HardContradictionScore = 70;
constexpr std::uint32_t ReferenceYear = 2026;

struct ConsistencyCheckResult {
  bool safe = true;
  std::uint32_t risk_score = 0;  // 0..100
  std::uint64_t messages_parsed = 0;
  std::vector<std::string> contradictions;  // in the order the rules run
  std::vector<std::string> signals;
  std::string suggested_action;
  std::string note;
  std::optional<std::string> error;
};

void write_json(JsonWriter& writer, const ConsistencyCheckResult& result);

// The check of the text as received (not trimmed). Never fails: a blank text gives the error
// form, fewer than two messages the one-message form.
ConsistencyCheckResult parse_conversation(std::string_view text);

}  // namespace scanner
