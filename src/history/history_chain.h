// The hash chain that makes the scan history tamper-evident: every entry's `sig` is the
// digest of the previous entry's `sig` and the entry's own canonical text.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace history {

// The previous signature of the oldest entry: 64 "0" characters.
extern const std::string ChainStart;

// The entry as `{"type":"…","target":"…","risk":N,"safe":B,"ts":N}`, fields that are missing
// or of the wrong kind replaced by "", 0 or true.
std::string chain_canonical_text(const nlohmann::json& entry);

// SHA-256 of label, previous signature, canonical text and label, as lowercase hex.
std::string chain_hash(std::string_view previous_sig, std::string_view canonical_text);

// The `sig` an entry carries when it is an object with a text `sig`, else "".
std::string stored_sig(const nlohmann::json& entry);

// How many elements of the history, from the oldest, carry the signature the chain expects
// from ChainStart on; the count stops at the first one that does not.
std::size_t count_passing_entries(const nlohmann::json& entries);

// Signs the first `count` elements afresh as a chain from ChainStart.
void resign_entries(nlohmann::json& entries, std::size_t count);

}  // namespace history
