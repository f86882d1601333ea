// The finale's first half: line art and the flashing title.
#pragma once

#include <string_view>

#include "core/demo_state.h"
#include "machine/services.h"

namespace codedemo {

void drawLineArt(ScreenServices& services);
void printTitle(ScreenServices& services);
// The words the title flash shows, for readers of the page, which reads out
// what the picture says.
std::string_view titleText();
void runFinaleTitle(DemoState& state, ScreenServices& services);

}  // namespace codedemo
