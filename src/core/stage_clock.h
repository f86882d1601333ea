// The shared stage clock and the waits.
#pragma once

#include "core/demo_state.h"
#include "machine/services.h"

namespace codedemo {

// stageStart <- readTimer().
void takeStageStart(DemoState& state, ScreenServices& services);
// elapsedSeconds <- roundToInt(readTimer() - stageStart), stored as a single.
float updateElapsedSeconds(DemoState& state, ScreenServices& services);
// Waits until the timer reaches its reading at the call plus delta; the
// target is held at double precision.
void waitSeconds(DemoState& state, ScreenServices& services, float delta);

}  // namespace codedemo
