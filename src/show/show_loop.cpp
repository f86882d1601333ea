#include "show/show_loop.h"

#include "core/sprites.h"
#include "core/stage_clock.h"
#include "show/captions.h"
#include "show/logo.h"
#include "show/monsters.h"

namespace codedemo {

namespace {

constexpr float kShowEndSeconds = 27;
// Less than one timer step: the wait lasts until the timer's next tick.
constexpr double kPacingSeconds = 0.001;

// Every caption whose time equals the clock, in index order; the loop does
// not stop at a match.
void showDueCaptions(DemoState& state, ScreenServices& services) {
    for (float i = 1; i <= state.captionCount; i += 1) {
        if (state.captionTimes.at(static_cast<std::size_t>(i)) == state.elapsedSeconds)
            showCaption(state, services, i);
    }
}

void composeFrame(DemoState& state, ScreenServices& services) {
    services.copyPage(backdropPage, workPage);
    drawLogo(state, services);
    moveLogo(state);
    updateMonsters(state, services);
    advanceAnimation(state);
}

// The target stays double: at the timer's magnitudes a float sum would equal
// the reading and the wait would end at once.
void paceToNextTick(ScreenServices& services) {
    float t = services.readTimer();
    services.waitForReading(static_cast<double>(t) + kPacingSeconds);
}

}  // namespace

FrameResult showFrame(DemoState& state, ScreenServices& services) {
    updateElapsedSeconds(state, services);
    showDueCaptions(state, services);
    // As with the swarm: a frame that steps over the end second still ends
    // the show, which at the normal frame rate ends at the same frame.
    if (state.elapsedSeconds >= kShowEndSeconds) return FrameResult::EndedByTime;
    composeFrame(state, services);
    services.copyPage(workPage, shownPage);
    paceToNextTick(services);
    return FrameResult::Presented;
}

void runShow(DemoState& state, ScreenServices& services) {
    for (;;) {
        if (showFrame(state, services) == FrameResult::EndedByTime) return;
        if (services.keyWaiting()) return;
    }
}

}  // namespace codedemo
