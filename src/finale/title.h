// The finale's first half: line art and the flashing title.
#pragma once

#include "core/demo_state.h"
#include "machine/services.h"

namespace codedemo {

void drawLineArt(ScreenServices& services);
void printTitle(ScreenServices& services);
void runFinaleTitle(DemoState& state, ScreenServices& services);

}  // namespace codedemo
