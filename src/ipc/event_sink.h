// How the back end reaches every page: an event name and its payload as compact JSON text.
// Callable from any thread; delivery results are not reported back.
#pragma once

#include <functional>
#include <string>

using EmitEvent = std::function<void(const std::string& event, const std::string& payload_json)>;
