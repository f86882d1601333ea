// The story captions and their schedule.
#pragma once

#include "core/demo_state.h"
#include "machine/services.h"

namespace codedemo {

void loadCaptionSchedule(DemoState& state);
// Shows caption n for one second on page 1; returns with page 1 active and
// page 2 shown.
void showCaption(DemoState& state, ScreenServices& services, float n);

}  // namespace codedemo
