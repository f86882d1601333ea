// The program's whole control flow: start-up steps, show, finale, closing
// message, and the error stop.
#pragma once

#include <optional>

#include "core/demo_state.h"
#include "machine/services.h"

namespace codedemo {

struct DriverOptions {
    // A fixed seed for a reproducible run; otherwise the timer reading.
    std::optional<double> seed;
};

// The start-up steps between the opening and the show: drawing moves to the
// work page, and the logo, the show's monsters and the caption schedule are
// loaded from the data stream.
void prepareShow(DemoState& state, ScreenServices& services);

// Runs the demo to its end and returns the program's exit status.
int runDemo(DemoState& state, ScreenServices& services, const DriverOptions& options = {});

}  // namespace codedemo
