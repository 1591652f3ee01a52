// The one result type of the program: a value, or the English message that says why not.
#pragma once

#include <expected>
#include <string>

template <class T>
using Result = std::expected<T, std::string>;

// Result<void> reads better with a name for the failure side.
using Failure = std::unexpected<std::string>;
