// Finds sensitive data that a pasted message exposes and describes each find masked, so the
// description never repeats the data itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace scanner {

// True when the text holds 13 to 19 ASCII digits (other characters ignored) that pass the
// payment-card checksum.
bool luhn_valid(std::string_view text);

// Masked descriptions, text as typed: card numbers, then identity numbers, then e-mail
// addresses, then phone numbers, each group in text order.
std::vector<std::string> find_sensitive_data(std::string_view text);

}  // namespace scanner
