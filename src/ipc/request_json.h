// Reads the JSON text of a request, as the window's bridge and quorvane-invoke receive it.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

// The JSON value of the text, or nullopt when the text is not JSON (a NUL byte anywhere in it
// included). An escape of a lone UTF-16
// surrogate (half of a pair, as a text cut in the middle of an emoji leaves it) is read as
// U+FFFD, so that such a text can still be checked; a valid pair stays the character it names.
std::optional<nlohmann::json> parse_request_json(std::string_view text);
