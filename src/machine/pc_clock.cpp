#include "machine/pc_clock.h"

#include <algorithm>
#include <cmath>

namespace codedemo {

std::int64_t tickAt(double timeOfDay) {
    return static_cast<std::int64_t>(std::floor(timeOfDay * kTicksPerSecond));
}

double tickStart(std::int64_t n) {
    // The division is inexact; walk to the exact boundary so that a clock
    // set to tickStart(n) is always inside tick n, never at the end of n - 1.
    double t = static_cast<double>(n) / kTicksPerSecond;
    while (tickAt(t) < n) t = std::nextafter(t, INFINITY);
    while (tickAt(std::nextafter(t, -INFINITY)) >= n) t = std::nextafter(t, -INFINITY);
    return t;
}

float timerReading(std::int64_t n) {
    return static_cast<float>(std::nearbyint(tickStart(n) * 100.0) / 100.0);
}

std::int64_t firstTickReaching(double target, std::int64_t from) {
    // Readings lag the exact tick start by at most a rounding step, so two
    // ticks before the target's own tick are certainly still below it.
    std::int64_t n = std::max(from, tickAt(target) - 2);
    while (static_cast<double>(timerReading(n)) < target) ++n;
    return n;
}

}  // namespace codedemo
