// The one way a headless machine is put together, for the program, the
// tests and the benchmarks alike: the display, its refresh, the virtual
// clock with its key script, and the services the stages see, all
// reporting to one log.
#pragma once

#include "frontends/headless/headless_frontend.h"
#include "machine/display.h"
#include "machine/picture_sampler.h"
#include "machine/run_log.h"
#include "machine/services.h"

namespace codedemo {

struct HeadlessMachine {
    explicit HeadlessMachine(RunObserver& log, const HeadlessOptions& options = {})
        : sampler(display, log), frontend(options, sampler), services(display, frontend, log) {}
    HeadlessMachine(const HeadlessMachine&) = delete;
    HeadlessMachine& operator=(const HeadlessMachine&) = delete;

    Display display;
    PictureSampler sampler;
    HeadlessFrontend frontend;
    ScreenServices services;
};

// A headless machine that keeps the log it reports to (a test's recorder, a
// benchmark's log of its own outputs), for those that need only the two.
template <class Log>
struct KeptLog {
    Log log;
};

template <class Log>
struct HeadlessMachineWithLog : KeptLog<Log>, HeadlessMachine {
    // The log is the first base, so it is there before the machine reports.
    explicit HeadlessMachineWithLog(const HeadlessOptions& options = {})
        : HeadlessMachine(this->log, options) {}
};

}  // namespace codedemo
