// The story captions and their schedule.
#pragma once

#include <string_view>

#include "core/demo_state.h"
#include "machine/services.h"

namespace codedemo {

void loadCaptionSchedule(DemoState& state);
// Shows caption n for one second on the work page, put on display; returns
// with the work page active and the shown page on display.
void showCaption(DemoState& state, ScreenServices& services, float n);
// The words of caption n (1 to kCaptionCount) as shown, for readers of the
// trace, which names captions by number.
std::string_view captionText(int n);

}  // namespace codedemo
