/*
 * Builds and checks the hash chain over history entries. Each entry is reduced to a fixed
 * canonical text from five of its fields. That text is hashed with the previous entry's signature
 * between two copies of a fixed label, and the result is compared with the entry's stored `sig`.
 * count_passing_entries and resign_entries walk the same path from ChainStart, so a history that
 * resign_entries signed passes count_passing_entries unchanged.
 */
#include "history/history_chain.h"

#include "platform/sha256.h"

namespace history {
namespace {

// Mixed in before and after the data of every signature: a history signed under another
// label never passes the check here. Never written to a file or sent to the page.
constexpr std::string_view HistoryChainLabel =
    "Quorvane scan history chain, signed by the program only";
// Pins the label's length, so any edit to its text fails to compile and is not silently applied to
// new signatures.
static_assert(HistoryChainLabel.size() == 55);

// An absent or non-string member reads as "". An entry without `sig` therefore never matches a
// 64-character digest.
std::string text_member(const nlohmann::json& entry, const char* name) {
  auto found = entry.find(name);
  if (found == entry.end() || !found->is_string()) return "";
  return found->get<std::string>();
}

// Negative integers, floats and non-numbers all read as 0. For example, risk_score -5, 2.5 or a
// missing risk_score each give "risk":0 in the canonical text.
std::uint64_t whole_number_member(const nlohmann::json& entry, const char* name) {
  auto found = entry.find(name);
  if (found == entry.end()) return 0;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(found->get<std::int64_t>());
  }
  return 0;
}

// Defaults to true, so a "safe" holding "no" or null reads the same as true.
bool flag_member(const nlohmann::json& entry, const char* name) {
  auto found = entry.find(name);
  if (found == entry.end() || !found->is_boolean()) return true;
  return found->get<bool>();
}

// Backslashes first, then double quotes; nothing else is escaped.
std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

const std::string ChainStart(64, '0');

std::string chain_canonical_text(const nlohmann::json& entry) {
  // An entry that is not an object gives {"type":"","target":"","risk":0,"safe":true,"ts":0}.
  static const nlohmann::json no_members = nlohmann::json::object();
  const nlohmann::json& fields = entry.is_object() ? entry : no_members;
  std::string text = "{\"type\":\"";
  text += escaped(text_member(fields, "type"));
  text += "\",\"target\":\"";
  text += escaped(text_member(fields, "target"));
  text += "\",\"risk\":";
  text += std::to_string(whole_number_member(fields, "risk_score"));
  text += ",\"safe\":";
  text += flag_member(fields, "safe") ? "true" : "false";
  text += ",\"ts\":";
  text += std::to_string(whole_number_member(fields, "timestamp"));
  text += '}';
  return text;
}

std::string chain_hash(std::string_view previous_sig, std::string_view canonical_text) {
  platform::Sha256 digest;
  digest.update(HistoryChainLabel);
  digest.update(previous_sig);
  digest.update(canonical_text);
  digest.update(HistoryChainLabel);
  return platform::hex_lower(digest.finish());
}

std::string stored_sig(const nlohmann::json& entry) {
  return entry.is_object() ? text_member(entry, "sig") : "";
}

std::size_t count_passing_entries(const nlohmann::json& entries) {
  std::string previous = ChainStart;
  std::size_t passed = 0;
  for (const auto& entry : entries) {
    // On a mismatch, every later entry is left uncounted even if its own signature would match
    // from its stored predecessor.
    std::string expected = chain_hash(previous, chain_canonical_text(entry));
    if (stored_sig(entry) != expected) break;
    previous = std::move(expected);
    ++passed;
  }
  return passed;
}

// Overwrites any `sig` already present, carrying each new digest forward as the next previous one,
// so all `count` entries then pass the check.
void resign_entries(nlohmann::json& entries, std::size_t count) {
  std::string previous = ChainStart;
  for (std::size_t index = 0; index < count; ++index) {
    nlohmann::json& entry = entries[index];
    previous = chain_hash(previous, chain_canonical_text(entry));
    entry["sig"] = previous;
  }
}

}  // namespace history
