// The program's whole control flow: start-up steps, show, finale, closing
// message, and the error stop.
#pragma once

#include <optional>

#include "core/demo_state.h"
#include "platform/services.h"

namespace codedemo {

struct DriverOptions {
    // A fixed seed for a reproducible run; otherwise the timer reading.
    std::optional<double> seed;
};

// Runs the demo to its end and returns the program's exit status.
int runDemo(DemoState& state, ScreenServices& services, const DriverOptions& options = {});

}  // namespace codedemo
