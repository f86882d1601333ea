// The story captions and their schedule.
#pragma once

#include "core/demo_state.h"
#include "machine/services.h"

namespace codedemo {

void loadCaptionSchedule(DemoState& state);
// Shows caption n for one second on the work page, put on display; returns
// with the work page active and the shown page on display.
void showCaption(DemoState& state, ScreenServices& services, float n);

}  // namespace codedemo
