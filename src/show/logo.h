// The 3D line lettering logo with its drop shadow.
#pragma once

#include "core/demo_state.h"
#include "machine/services.h"

namespace codedemo {

void loadLogo(DemoState& state);
void drawLogo(const DemoState& state, ScreenServices& services);
void moveLogo(DemoState& state);

}  // namespace codedemo
