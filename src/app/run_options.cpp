/*
 * Turns the parsed options into settings for the headless machine and the driver, and measures a
 * run by playing it with those same settings. Callers check a requested start moment against that
 * length, and a refusal gives both numbers in short form.
 */
#include "app/run_options.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/demo_state.h"
#include "frontends/headless/headless_machine.h"
#include "machine/run_log.h"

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

double runLength(const AppOptions& o, const volatile std::sig_atomic_t* interrupt) {
    RunLog unrecorded;
    auto machine = std::make_unique<HeadlessMachine>(unrecorded, headlessOptions(o));
    machine->frontend.watchInterrupt(interrupt);
    auto state = std::make_unique<DemoState>();
    runDemoToEnd(*state, machine->services, machine->frontend, machine->sampler, unrecorded,
                 driverOptions(o));
    // The start moment is in neither set of options, so the clock's last reading covers the run
    // from its beginning.
    return machine->frontend.now();
}

namespace {

// The shortest text that reads back as `value`, as std::to_chars writes it
// (fixed where that is no longer than scientific), which the browser's C++
// library lacks for floating point.
std::string shortest(double value) {
    const auto fewest = [value](const char* format) {
        // Room for the largest double in fixed form: 309 digits, a sign, a point and 17 decimals.
        char text[400];
        for (int digits = 0;; ++digits) {
            std::snprintf(text, sizeof text, format, digits, value);
            // The cap at 17 ends the loop even for a NaN, which never equals itself.
            if (digits == 17 || std::strtod(text, nullptr) == value) return std::string(text);
        }
    };
    const std::string fixed = fewest("%.*f");
    const std::string scientific = fewest("%.*e");
    // 31.5 stays "31.5" rather than "3.15e+01", but 100000 becomes "1e+05"; a tie goes to fixed.
    return fixed.size() <= scientific.size() ? fixed : scientific;
}

}  // namespace

std::optional<std::string> pastTheEnd(double moment, double length) {
    if (moment < length) return std::nullopt;
    return "--start-at " + shortest(moment) + " is past the run's end at " +
           shortest(length) + " s";
}

}  // namespace codedemo
