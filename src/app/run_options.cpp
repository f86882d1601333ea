/*
 * Translates parsed options into frontend and driver settings, scaling the work cost to seconds:
 * 250 microseconds become 0.00025.
 */
#include "app/run_options.h"

namespace codedemo {

HeadlessOptions headlessOptions(const AppOptions& o) {
    HeadlessOptions h;
    h.startTimeOfDay = o.startTime;
    h.workCostSeconds = o.workCostMicroseconds * 1e-6;
    h.keyTimes = o.keyTimes;
    return h;
}

DriverOptions driverOptions(const AppOptions& o) {
    DriverOptions d;
    d.seed = o.seed;
    return d;
}

}  // namespace codedemo
