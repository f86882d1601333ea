// The finale's second half: the monster swarm with the credits, and the
// closing message.
#pragma once

#include "core/demo_state.h"
#include "machine/services.h"

namespace codedemo {

enum class SwarmFrameResult { Presented, EndedByTime, EndedByKey };

void setUpSwarm(DemoState& state, ScreenServices& services);
SwarmFrameResult swarmFrame(DemoState& state, ScreenServices& services);
void runSwarm(DemoState& state, ScreenServices& services);
void showCredit(ScreenServices& services, int n);
void showClosingMessage(DemoState& state, ScreenServices& services);

}  // namespace codedemo
