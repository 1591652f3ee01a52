// The hook a WebDriver needs to drive the window. Only the test build of the executable
// links the variant that allows it; the shipped build links the one that refuses.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace shell {

struct ShellState;

// Called when the web context is made, before any web view exists.
void prepare_automation(ShellState& shell);

// Whether the window's web view is to be created under a driver's control.
bool web_view_controlled_by_automation();

// The test build notes an address that would be opened outside the program, one line each, in
// the file that QUORVANE_AUTOMATION_OPENED_LOG names, instead of starting the desktop's handler.
// Returns whether it did.
bool record_opened_address(const std::string& uri);

// A driver cannot reach a native chooser, so the test build can answer one from a queue: the
// file named by QUORVANE_TEST_CHOOSER_ANSWERS holds one answer a line, and each chooser takes
// the first (an empty line is a cancel). Nothing when no answer waits; always nothing in the
// shipped build, whose choosers always open.
std::optional<std::string> queued_chooser_answer();

}  // namespace shell
