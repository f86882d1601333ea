#include "demo/driver.h"

#include "core/stage_clock.h"
#include "finale/swarm.h"
#include "finale/title.h"
#include "opening/backdrop.h"
#include "machine/fault.h"
#include "show/captions.h"
#include "show/logo.h"
#include "show/monsters.h"
#include "show/show_loop.h"

namespace codedemo {

namespace {

void seedFromTimer(ScreenServices& services, const DriverOptions& options) {
    services.seedRandom(options.seed ? *options.seed : static_cast<double>(services.readTimer()));
}

void runStages(DemoState& state, ScreenServices& services, const DriverOptions& options) {
    services.markStage("opening");
    loadSpriteFrames(state);
    seedFromTimer(services, options);
    services.setScreen(0, 2);
    buildBackdrop(state, services);
    prepareShow(state, services);
    services.markStage("show");
    takeStageStart(state, services);
    runShow(state, services);
    runFinaleTitle(state, services);
    runSwarm(state, services);
    showClosingMessage(state, services);
    services.endProgram(0);
}

}  // namespace

void prepareShow(DemoState& state, ScreenServices& services) {
    services.setScreen(1, 2);
    loadLogo(state);
    state.animFrame = 0;
    state.frameCounter = 0;
    loadMonsterTracks(state);
    loadCaptionSchedule(state);
}

int runDemo(DemoState& state, ScreenServices& services, const DriverOptions& options) {
    try {
        try {
            runStages(state, services, options);
        } catch (const Fault& fault) {
            services.errorStop(fault.what());
        }
    } catch (const ProgramEnd& end) {
        return end.status;
    }
    return 0;
}

}  // namespace codedemo
