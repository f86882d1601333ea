// The monster sprites: their pictures, the drawer shared with the swarm, the
// five show monsters and the animation counter.
#pragma once

#include "core/demo_state.h"
#include "machine/services.h"

namespace codedemo {

void loadSpriteFrames(DemoState& state);
void drawMonster(const DemoState& state, ScreenServices& services, float frame, float screenX,
                 float screenY);
void loadMonsterTracks(DemoState& state);
void updateMonsters(DemoState& state, ScreenServices& services);
void advanceAnimation(DemoState& state);

}  // namespace codedemo
