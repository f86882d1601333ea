// A whole headless machine for the benchmarks, and the states the stages
// start from, prepared the way the driver prepares them.
#pragma once

#include <memory>

#include "core/demo_state.h"
#include "demo/driver.h"
#include "core/stage_clock.h"
#include "finale/swarm.h"
#include "opening/backdrop.h"
#include "machine/display.h"
#include "frontends/headless/headless_frontend.h"
#include "machine/picture_sampler.h"
#include "machine/run_log.h"
#include "machine/services.h"
#include "show/captions.h"
#include "show/logo.h"
#include "show/monsters.h"

namespace codedemo::bench {

// Every headless run starts at noon; the readings, and so the seed the
// driver takes from them, are the same in every run.
struct Machine {
    Machine()
        : sampler(display, log), frontend(HeadlessOptions{}, sampler), services(display, frontend, log) {}

    Display display;
    RunLog log;
    PictureSampler sampler;
    HeadlessFrontend frontend;
    ScreenServices services;
    DemoState state;
};

// Large (eight pages and two pictures): kept off the stack.
inline std::unique_ptr<Machine> freshMachine() {
    return std::make_unique<Machine>();
}

// Seeded and in the paged mode, page 0 drawn on and page 2 shown: where the
// opening begins.
inline std::unique_ptr<Machine> machineBeforeOpening() {
    auto m = freshMachine();
    loadSpriteFrames(m->state);
    m->services.seedRandom(m->services.readTimer());
    m->services.setScreen(0, 2);
    return m;
}

// The backdrop built and the show's data loaded, the stage clock just
// taken: where the first show frame begins.
inline std::unique_ptr<Machine> machineBeforeShow() {
    auto m = machineBeforeOpening();
    buildBackdrop(m->state, m->services);
    prepareShow(m->state, m->services);
    takeStageStart(m->state, m->services);
    return m;
}

// The swarm set up over a black work page (the title's letters only change
// which pixels the fill paints, not how many): where the first swarm frame
// begins. The data stream is read up to the credit times, as in a run.
inline std::unique_ptr<Machine> machineBeforeSwarm() {
    auto m = freshMachine();
    loadSpriteFrames(m->state);
    loadLogo(m->state);
    loadMonsterTracks(m->state);
    loadCaptionSchedule(m->state);
    m->services.seedRandom(m->services.readTimer());
    m->services.setScreen(1, 2);
    setUpSwarm(m->state, m->services);
    return m;
}

}  // namespace codedemo::bench
