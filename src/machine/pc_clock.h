// The PC's time-of-day counter: 1,193,182 / 65,536 ticks a second since
// midnight. Readings are the start of the current tick in hundredths of a
// second, as a float. Times of day are never wrapped at midnight during a
// run, so readings keep rising past 86,400.
#pragma once

#include <cstdint>

namespace codedemo {

constexpr double kPitHz = 1193182.0;
constexpr double kTicksPerSecond = kPitHz / 65536.0;

// Index of the tick in progress at a time of day.
std::int64_t tickAt(double timeOfDay);
// Time of day at which tick n begins: the smallest double whose tickAt is n.
double tickStart(std::int64_t n);
// What the timer reads during tick n.
float timerReading(std::int64_t n);
// The first tick from `from` on whose reading is at least target.
std::int64_t firstTickReaching(double target, std::int64_t from);

}  // namespace codedemo
