// The "Please Wait" countup, composed on the work page and copied to the shown page.
#pragma once

#include "core/demo_state.h"
#include "machine/services.h"

namespace codedemo {

// Returns with the backdrop page active and the shown page on display.
void showProgress(const DemoState& state, ScreenServices& services);

}  // namespace codedemo
