// Password strength rating: length, character variety, repetition, keyboard and alphabet runs
// and common fragments, turned into a score, a strength band and advice.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ipc/json_writer.h"

namespace scanner {

struct PasswordCheckResult {
  int score = 0;  // 0..100, higher is stronger
  std::string label;
  std::vector<std::string> findings;
  std::vector<std::string> suggestions;
  std::string crack_time;
};

void write_json(JsonWriter& writer, const PasswordCheckResult& result);

struct StrengthBand {
  int lowest_score;
  std::string_view label;
  std::string_view crack_time;
};

// The band a score falls in; everything below 20 is the lowest band.
const StrengthBand& strength_band(int score);

// Rates the password exactly as typed (no trimming). Keeps nothing of it.
PasswordCheckResult check_password(std::string_view password);

}  // namespace scanner
