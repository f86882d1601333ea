// The five show monsters: their tracks, jitter and bounces.
#pragma once

#include "core/demo_state.h"
#include "machine/services.h"

namespace codedemo {

void loadMonsterTracks(DemoState& state);
void updateMonsters(DemoState& state, ScreenServices& services);

}  // namespace codedemo
