// What the options ask of the headless frontend and of the driver: shared by
// the program and the browser player.
#pragma once

#include <csignal>
#include <optional>
#include <string>

#include "app/options.h"
#include "demo/driver.h"
#include "frontends/headless/headless_frontend.h"

namespace codedemo {

HeadlessOptions headlessOptions(const AppOptions& options);
DriverOptions driverOptions(const AppOptions& options);
// How long the run lasts: a run like it (the same seed, keys, time of day
// and work cost) on the virtual clock, recorded nowhere; seconds. It stops
// early once `interrupt` (if given) is set.
double runLength(const AppOptions& options, const volatile std::sig_atomic_t* interrupt = nullptr);
// What refuses a --start-at `moment` at or past the end of a run `length`
// seconds long, with the run's length; nothing for a moment inside it.
std::optional<std::string> pastTheEnd(double moment, double length);

}  // namespace codedemo
