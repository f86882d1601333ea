// The monster pictures and their drawer, with the animation counter: the
// show's monsters and the swarm draw the same sprites.
#pragma once

#include "core/demo_state.h"
#include "machine/services.h"

namespace codedemo {

void loadSpriteFrames(DemoState& state);
void drawMonster(const DemoState& state, ScreenServices& services, float frame, float screenX,
                 float screenY);
void advanceAnimation(DemoState& state);

}  // namespace codedemo
