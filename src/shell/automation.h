// The hook a WebDriver needs to drive the window. Only the test build of the executable
// links the variant that allows it; the shipped build links the one that refuses.
#pragma once

#include <webkit2/webkit2.h>

namespace shell {

struct ShellState;

// Called when the web context is made, before any web view exists.
void prepare_automation(ShellState& shell);

// Whether the window's web view is to be created under a driver's control.
bool web_view_controlled_by_automation();

}  // namespace shell
