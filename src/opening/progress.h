// The "Please Wait" countup, composed on page 1 and shown on page 2.
#pragma once

#include "core/demo_state.h"
#include "machine/services.h"

namespace codedemo {

// Returns with page 0 active and page 2 shown.
void showProgress(const DemoState& state, ScreenServices& services);

}  // namespace codedemo
