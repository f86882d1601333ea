// One run of the demo on a given frontend, from the first stage to the
// run's end in the log: shared by the program and the browser player.
#pragma once

#include <csignal>

#include "app/options.h"
#include "platform/display.h"
#include "platform/headless_host.h"
#include "platform/host.h"
#include "platform/picture_sampler.h"
#include "platform/run_log.h"

namespace codedemo {

HeadlessOptions headlessOptions(const AppOptions& options);

// Plays the demo and completes the log (the last picture, the end) with the
// exit status, which it returns. A signal that sets `interrupt` after the
// last point that looks for one still decides the status.
int runToEnd(Host& host, Display& display, PictureSampler& sampler, RunLog& log,
             const AppOptions& options, const volatile std::sig_atomic_t* interrupt = nullptr);

}  // namespace codedemo
