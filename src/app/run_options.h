// What the options ask of the headless frontend and of the driver: shared by
// the program and the browser player.
#pragma once

#include "app/options.h"
#include "demo/driver.h"
#include "frontends/headless/headless_frontend.h"

namespace codedemo {

HeadlessOptions headlessOptions(const AppOptions& options);
DriverOptions driverOptions(const AppOptions& options);

}  // namespace codedemo
