// The shipped build: no driver may take the window.
#include "shell/automation.h"

namespace shell {

void prepare_automation(ShellState&) {}

bool web_view_controlled_by_automation() { return false; }

bool record_opened_address(const std::string&) { return false; }

std::optional<std::string> queued_chooser_answer() { return std::nullopt; }

}  // namespace shell
