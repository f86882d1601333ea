// The curtain backdrop, grown pixel by pixel by a random walk on the backdrop page.
#pragma once

#include "core/demo_state.h"
#include "machine/services.h"

namespace codedemo {

// Does not return if a key is pressed during rows 1 to 199: the program ends.
void buildBackdrop(DemoState& state, ScreenServices& services);

// One pixel of rows 1 to 199 from the row above and walkColour: one random
// draw, no key poll.
void growPixel(DemoState& state, ScreenServices& services, int x, int y);
// A whole row y >= 1, polling the keyboard after every pixel.
void growRow(DemoState& state, ScreenServices& services, int y);

}  // namespace codedemo
