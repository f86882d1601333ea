// The finale's second half: the monster swarm with the credits, and the
// closing message.
#pragma once

#include <string_view>

#include "core/demo_state.h"
#include "machine/services.h"

namespace codedemo {

enum class SwarmFrameResult { Presented, EndedByTime, EndedByKey };

void setUpSwarm(DemoState& state, ScreenServices& services);
SwarmFrameResult swarmFrame(DemoState& state, ScreenServices& services);
void runSwarm(DemoState& state, ScreenServices& services);
void showCredit(ScreenServices& services, int n);
// The words of credit line n (1 to kCreditCount) as shown, for readers of
// the trace, which names credits by number.
std::string_view creditText(int n);
void showClosingMessage(DemoState& state, ScreenServices& services);
// The closing message's words as shown.
std::string_view closingText();

}  // namespace codedemo
