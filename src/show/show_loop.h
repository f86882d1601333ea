// The show's frame loop.
#pragma once

#include "core/demo_state.h"
#include "machine/services.h"

namespace codedemo {

enum class FrameResult { Presented, EndedByTime };

FrameResult showFrame(DemoState& state, ScreenServices& services);
// Frames until 27 seconds have passed or a key is pressed.
void runShow(DemoState& state, ScreenServices& services);

}  // namespace codedemo
