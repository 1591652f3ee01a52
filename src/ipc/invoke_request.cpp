/*
 * Pulls typed arguments out of a command's JSON payload and sends replies through the request's
 * resolver. Each getter finds its key through argument_value, which refuses a bytes payload or a
 * missing key. The getter then checks the value's type and range. Every refusal takes one form
 * from refusal(), naming the key and the command. Replies carry a flag telling a result from a
 * rejection.
 */
#include "ipc/invoke_request.h"

#include <limits>

namespace {

// For example, key "path" and command "scan" give "invalid args `path` for command `scan`: "
// followed by the reason.
std::string refusal(const InvokeRequest& request, std::string_view key, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(request.command).append("`: ").append(reason);
  return text;
}

// How the JSON reader names what it found, in the words of a type-mismatch message.
std::string describe_found(const nlohmann::json& value) {
  // Strings keep the quotes from dump(), as in string "abc". Arrays and objects are named without
  // their contents. Null and any other kind read as "null".
  switch (value.type()) {
    case nlohmann::json::value_t::string:
      return "string " + value.dump();
    case nlohmann::json::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "null";
  }
}

// The argument's JSON value, or the refusal for a bytes payload or a missing key.
Result<const nlohmann::json*> argument_value(const InvokeRequest& request, std::string_view key) {
  // Checked before the payload, so a bytes call is refused for every key.
  if (request.payload_is_bytes) {
    return std::unexpected(refusal(request, key,
                                   "command " + request.command + " expected a value for key " +
                                       std::string(key) +
                                       " but the IPC call used a bytes payload"));
  }
  // A payload that is not an object is refused like one lacking the key.
  if (request.payload.is_object()) {
    auto found = request.payload.find(key);
    // Points into request.payload, so it stays usable only while that payload is unchanged.
    if (found != request.payload.end()) return &*found;
  }
  return std::unexpected(refusal(
      request, key, "command " + request.command + " missing required key " + std::string(key)));
}

std::string type_mismatch(const InvokeRequest& request, std::string_view key,
                          const nlohmann::json& value, std::string_view expected) {
  return refusal(request, key,
                 "invalid type: " + describe_found(value) + ", expected " + std::string(expected));
}

}  // namespace

Result<std::string> text_argument(const InvokeRequest& request, std::string_view key) {
  auto value = argument_value(request, key);
  if (!value) return std::unexpected(value.error());
  // Nothing is converted: 5 gives "invalid type: integer `5`, expected a string".
  if (!(*value)->is_string())
    return std::unexpected(type_mismatch(request, key, **value, "a string"));
  return (*value)->get<std::string>();
}

Result<bool> flag_argument(const InvokeRequest& request, std::string_view key) {
  auto value = argument_value(request, key);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_boolean()) {
    return std::unexpected(type_mismatch(request, key, **value, "a boolean"));
  }
  return (*value)->get<bool>();
}

Result<std::uint32_t> count_argument(const InvokeRequest& request, std::string_view key) {
  auto value = argument_value(request, key);
  if (!value) return std::unexpected(value.error());
  const nlohmann::json& number = **value;
  constexpr auto max = std::numeric_limits<std::uint32_t>::max();
  // Whole numbers come as unsigned from parsed text, and may be signed when built in code.
  if (number.is_number_unsigned()) {
    // 4294967295 passes; 4294967296 falls through to the "invalid value" refusal below.
    if (number.get<std::uint64_t>() <= max)
      return static_cast<std::uint32_t>(number.get<std::uint64_t>());
  } else if (number.is_number_integer()) {
    auto whole = number.get<std::int64_t>();
    // -1 also falls through, giving "invalid value: integer `-1`, expected u32".
    if (whole >= 0 && whole <= max) return static_cast<std::uint32_t>(whole);
  } else {
    // Floats are refused as a wrong type even when whole, as are strings, booleans, null, arrays
    // and objects.
    return std::unexpected(type_mismatch(request, key, number, "u32"));
  }
  return std::unexpected(
      refusal(request, key, "invalid value: integer `" + number.dump() + "`, expected u32"));
}

// json_text goes out as given, so it must already be one JSON value.
void reply_json(InvokeRequest& request, std::string json_text) {
  request.resolver(InvokeReply{true, std::move(json_text)});
}

void reply_rejection(InvokeRequest& request, std::string message) {
  request.resolver(InvokeReply{false, std::move(message)});
}

// A reply with no result is the JSON literal null.
void reply_nothing(InvokeRequest& request) { reply_json(request, "null"); }

void reply_text(InvokeRequest& request, std::string_view text) {
  std::string json;
  // The text is sent as a JSON string value, because reply_json passes its text on unchanged.
  append_json_string(json, text);
  reply_json(request, std::move(json));
}

// A success goes out as a JSON string. A failure goes out as the bare message through the
// rejection path.
void reply_text_or_failure(InvokeRequest& request, const Result<std::string>& outcome) {
  if (outcome) {
    reply_text(request, *outcome);
  } else {
    reply_rejection(request, outcome.error());
  }
}
