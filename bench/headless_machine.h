// A whole headless machine for the benchmarks, and the states the stages
// start from, reached through the driver's own start-up steps.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "core/demo_state.h"
#include "core/stage_clock.h"
#include "demo/driver.h"
#include "finale/swarm.h"
#include "frontends/headless/headless_machine.h"
#include "machine/run_log.h"
#include "opening/backdrop.h"

namespace codedemo::bench {

// The least of a benchmark's repetitions, the figure its goals are judged
// by: on a shared machine other work only ever adds time (here it comes in
// spells that slow whole repetitions by half), so the least is the nearest
// to what the code itself costs.
inline double leastOf(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

// Every headless run starts at noon; the readings, and so the seed the
// driver takes from them, are the same in every run.
struct Machine : HeadlessMachineWithLog<RunLog> {
    DemoState state;
};

// Large (eight pages and two pictures): kept off the stack.
inline std::unique_ptr<Machine> freshMachine() {
    return std::make_unique<Machine>();
}

// Where the opening begins.
inline std::unique_ptr<Machine> machineBeforeOpening() {
    auto m = freshMachine();
    prepareOpening(m->state, m->services);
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
// which pixels the fill paints, not how many), with the data stream read up
// to the credit times as in a run: where the first swarm frame begins.
inline std::unique_ptr<Machine> machineBeforeSwarm() {
    auto m = machineBeforeOpening();
    prepareShow(m->state, m->services);
    setUpSwarm(m->state, m->services);
    return m;
}

}  // namespace codedemo::bench
