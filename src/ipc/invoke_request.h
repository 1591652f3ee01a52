// One IPC call as the bridge hands it to the command layer, the reading of its arguments
// and the reply operations. A call is answered exactly once, through its resolver.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "ipc/event_sink.h"
#include "ipc/json_writer.h"
#include "platform/result.h"

struct InvokeReply {
  bool success;
  // success: the reply as JSON text; rejection: the message text itself (the bridge sends it
  // to the page as a JSON string).
  std::string body;
};

using InvokeResolver = std::function<void(InvokeReply)>;

// What a command may reach of the application: event emission to every page, and the
// shell's path resolver for the application config folder.
struct AppHandle {
  EmitEvent emit;
  std::function<Result<std::string>()> app_config_folder;
};

struct InvokeRequest {
  std::string command;
  nlohmann::json payload;         // the arguments, for the page always an object
  bool payload_is_bytes = false;  // the caller sent raw bytes instead of JSON
  InvokeResolver resolver;
  AppHandle app;
};

// Argument readers: the value under the key, or the bridge's refusal text
// "invalid args `{key}` for command `{command}`: {reason}".
Result<std::string> text_argument(const InvokeRequest& request, std::string_view key);
Result<bool> flag_argument(const InvokeRequest& request, std::string_view key);
Result<std::uint32_t> count_argument(const InvokeRequest& request, std::string_view key);

void reply_json(InvokeRequest& request, std::string json_text);
void reply_rejection(InvokeRequest& request, std::string message);
void reply_nothing(InvokeRequest& request);
void reply_text(InvokeRequest& request, std::string_view text);
void reply_text_or_failure(InvokeRequest& request, const Result<std::string>& outcome);

template <class Record>
void reply_record(InvokeRequest& request, const Record& record) {
  reply_json(request, to_compact_json(record));
}
