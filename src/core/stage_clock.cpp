#include "core/stage_clock.h"

namespace codedemo {

void takeStageStart(DemoState& state, ScreenServices& services) {
    state.stageStart = services.readTimer();
}

float updateElapsedSeconds(DemoState& state, ScreenServices& services) {
    // The difference is formed at full precision before the rounding.
    double difference = static_cast<double>(services.readTimer()) - state.stageStart;
    state.elapsedSeconds = static_cast<float>(ScreenServices::roundToInt(difference));
    return state.elapsedSeconds;
}

void waitSeconds(DemoState& state, ScreenServices& services, float delta) {
    state.waitStart = services.readTimer();
    // Near 86,400 a float step is about 8 ms: the target must stay double.
    services.waitForReading(static_cast<double>(state.waitStart) + static_cast<double>(delta));
}

}  // namespace codedemo
