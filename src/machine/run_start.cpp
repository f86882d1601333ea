/*
 * Carries the demo's time through a replay, where now_ jumps to planned keys or the moment, and
 * then along a line through baseT_ and baseReal_. Hold and speed changes restart that line at the
 * time already reached, so it doesn't jump.
 */
#include "machine/run_start.h"

#include <algorithm>
#include <iterator>

namespace codedemo {

void RunClock::moveTo(double t) {
    if (t <= now_) return;
    sampler_.observe(now_, t);
    now_ = t;
}

bool RunClock::replayTo(double t) {
    moveTo(start_.stopAtOperation ? t : std::min(t, start_.moment));
    return atMoment();
}

bool RunClock::replayKeyWait(std::optional<double>& took) {
    took.reset();
    if (nextKey_ < start_.keyTimes.size() && start_.keyTimes[nextKey_] < start_.moment) {
        moveTo(start_.keyTimes[nextKey_]);
        // The key is due by now, so one is taken here.
        took = takePlannedKey();
        return false;
    }
    if (now_ + 1.0 < start_.moment) {
        moveTo(now_ + 1.0);
        return false;
    }
    // Stepping, the run goes on in real time from a key wait past the
    // moment: what the viewer presses next is the demo's.
    moveTo(start_.moment);
    return true;
}

std::optional<double> RunClock::takePlannedKey() {
    if (!plannedKeyDue()) return std::nullopt;
    return start_.keyTimes[nextKey_++];
}

std::vector<double> RunClock::plannedKeysLeft() const {
    return {start_.keyTimes.begin() + static_cast<std::ptrdiff_t>(nextKey_), start_.keyTimes.end()};
}

void RunClock::handOver(double real) {
    replaying_ = false;
    baseT_ = now_;
    baseReal_ = real;
}

void RunClock::hold(bool held, double real) {
    // Read while held_ is still the old value: on release at() gives the frozen baseT_, leaving
    // out the time held.
    baseT_ = at(real);
    baseReal_ = real;
    held_ = held;
}

void RunClock::setSpeed(double speed, double real) {
    baseT_ = at(real);
    baseReal_ = real;
    speed_ = speed;
}

void RunClock::skipTo(double t, double real) {
    const double from = at(real);
    // From 5 to 8, baseT_ grows by 3; held or running, at(real) is then 8.
    if (t > from) baseT_ += t - from;
}

}  // namespace codedemo
