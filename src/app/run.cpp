/*
 * Copies the headless settings out of the options, and plays one demo on fresh state before
 * closing the sampler, then the log, at one shared end time.
 */
#include "app/run.h"

#include <memory>

#include "core/demo_state.h"
#include "core/driver.h"
#include "platform/services.h"

namespace codedemo {

HeadlessOptions headlessOptions(const AppOptions& o) {
    HeadlessOptions h;
    h.startTimeOfDay = o.startTime;
    h.workCostSeconds = o.workCostMicroseconds * 1e-6;
    h.keyTimes = o.keyTimes;
    return h;
}

int runToEnd(Host& host, Display& display, PictureSampler& sampler, RunLog& log,
             const AppOptions& options, const volatile std::sig_atomic_t* interrupt) {
    ScreenServices services(display, host, log);
    auto state = std::make_unique<DemoState>();
    DriverOptions driverOptions;
    driverOptions.seed = options.seed;
    int status = runDemo(*state, services, driverOptions);
    // A nonzero status from the demo wins; the interrupt replaces only a zero, so 0 with an
    // interrupt of 2 returns 2.
    if (status == 0 && interrupt != nullptr && *interrupt != 0) status = *interrupt;
    double end = host.now();
    sampler.finish(end);
    log.end(end, status);
    return status;
}

}  // namespace codedemo
