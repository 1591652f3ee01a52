// A second opinion on one file from the Windows Defender command-line scanner, when present.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace scanner {

struct DefenderDetected {
  std::string threat_name;
  bool operator==(const DefenderDetected&) const = default;
};
struct DefenderClean {
  bool operator==(const DefenderClean&) const = default;
};
struct DefenderNotConsulted {
  std::string reason;
  bool operator==(const DefenderNotConsulted&) const = default;
};

using DefenderOutcome = std::variant<DefenderDetected, DefenderClean, DefenderNotConsulted>;

inline constexpr std::chrono::seconds DefenderTimeout{120};

// Runs the scanner on the file and waits at most DefenderTimeout for its answer.
DefenderOutcome consult_defender(std::string_view canonical_path);

// The same with another limit, so that a hanging scanner can be tested quickly.
DefenderOutcome consult_defender_within(std::string_view canonical_path,
                                        std::chrono::milliseconds timeout);

// The first scanner executable of the three locations, looked for anew on every call.
std::optional<std::string> locate_defender_scanner();

DefenderOutcome classify_defender_output(std::string_view standard_output);

}  // namespace scanner
