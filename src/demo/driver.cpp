/*
 * Takes one run from loading to exit status, with every stage working on the same DemoState and
 * ScreenServices. The stage order matters: the logo, monster tracks, caption schedule and, later,
 * the swarm's credit times are taken in turn from one data stream. Endings travel as exceptions,
 * which runDemo turns into a status.
 */
#include "demo/driver.h"

#include "core/sprites.h"
#include "core/stage_clock.h"
#include "finale/swarm.h"
#include "finale/title.h"
#include "machine/fault.h"
#include "opening/backdrop.h"
#include "show/captions.h"
#include "show/logo.h"
#include "show/monsters.h"
#include "show/show_loop.h"

namespace codedemo {

namespace {

void seedFromTimer(ScreenServices& services, const DriverOptions& options) {
    // Presence decides, not value: a given seed of 0 is used and the timer is not read.
    services.seedRandom(options.seed ? *options.seed : static_cast<double>(services.readTimer()));
}

void runStages(DemoState& state, ScreenServices& services, const DriverOptions& options) {
    services.markStage("opening");
    prepareOpening(state, services, options);
    buildBackdrop(state, services);
    prepareShow(state, services);
    services.markStage("show");
    // Taken after all loading, so that the show's elapsed seconds don't include it.
    takeStageStart(state, services);
    runShow(state, services);
    runFinaleTitle(state, services);
    runSwarm(state, services);
    showClosingMessage(state, services);
    services.endProgram(0);
}

}  // namespace

void prepareOpening(DemoState& state, ScreenServices& services, const DriverOptions& options) {
    loadSpriteFrames(state);
    seedFromTimer(services, options);
    services.setScreen(backdropPage, shownPage);
}

void prepareShow(DemoState& state, ScreenServices& services) {
    services.setScreen(workPage, shownPage);
    loadLogo(state);
    state.animFrame = 0;
    state.frameCounter = 0;
    loadMonsterTracks(state);
    loadCaptionSchedule(state);
}

int runDemo(DemoState& state, ScreenServices& services, const DriverOptions& options) {
    try {
        // Two nested tries, because a ProgramEnd thrown inside the Fault handler would not reach a
        // handler beside it.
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

int runDemoToEnd(DemoState& state, ScreenServices& services, Frontend& frontend,
                 PictureSampler& sampler, RunObserver& log, const DriverOptions& options) {
    int status = runDemo(state, services, options);
    // An interrupt replaces only a status of 0; an earlier nonzero status stands.
    if (status == 0 && frontend.interruptStatus() != 0) status = frontend.interruptStatus();
    const double end = frontend.now();
    sampler.finish(end);
    log.end(end, status);
    return status;
}

}  // namespace codedemo
