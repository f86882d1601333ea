// The program's whole control flow: start-up steps, show, finale, closing
// message, and the error stop.
#pragma once

#include <optional>

#include "core/demo_state.h"
#include "machine/frontend.h"
#include "machine/picture_sampler.h"
#include "machine/run_log.h"
#include "machine/services.h"

namespace codedemo {

struct DriverOptions {
    // A fixed seed for a reproducible run; otherwise the timer reading.
    std::optional<double> seed;
};

// The start-up steps before the opening: the sprite pictures are loaded, the
// random numbers seeded and the paged mode entered, drawing on the backdrop
// page while the shown page is on display.
void prepareOpening(DemoState& state, ScreenServices& services, const DriverOptions& options = {});

// The start-up steps between the opening and the show: drawing moves to the
// work page, and the logo, the show's monsters and the caption schedule are
// loaded from the data stream.
void prepareShow(DemoState& state, ScreenServices& services);

// Runs the demo to its end and returns the program's exit status.
int runDemo(DemoState& state, ScreenServices& services, const DriverOptions& options = {});

// A whole run as the program makes it: the demo, then its end, at which the
// last picture is recorded and the log is told the status (which completes
// the outputs). A signal that came after the last point that looks for one
// still decides the status.
int runDemoToEnd(DemoState& state, ScreenServices& services, Frontend& frontend,
                 PictureSampler& sampler, RunObserver& log, const DriverOptions& options = {});

}  // namespace codedemo
