// The curtain backdrop, grown pixel by pixel by a random walk on page 0.
#pragma once

#include "core/demo_state.h"
#include "platform/services.h"

namespace codedemo {

// Does not return if a key is pressed during rows 1 to 199: the program ends.
void buildBackdrop(DemoState& state, ScreenServices& services);

}  // namespace codedemo
