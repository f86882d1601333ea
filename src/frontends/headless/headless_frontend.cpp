#include "frontends/headless/headless_frontend.h"

#include <algorithm>

#include "machine/fault.h"

namespace codedemo {

HeadlessFrontend::HeadlessFrontend(const HeadlessOptions& options, PictureSampler& sampler)
    : options_(options), sampler_(sampler) {
    // Without a work cost drawing takes no time; interrupts are still seen
    // at every key poll and wait.
    countsWork_ = options_.workCostSeconds > 0;
    updateKeyDue();
}

// Scripted keys fall due only as the clock moves.
void HeadlessFrontend::updateKeyDue() {
    keyMayWait_ = nextKey_ < options_.keyTimes.size() && options_.keyTimes[nextKey_] <= t_;
}

void HeadlessFrontend::workDone() {
    checkInterrupt();
    if (options_.workCostSeconds > 0) advanceTo(t_ + options_.workCostSeconds);
}

void HeadlessFrontend::waitUntil(double t) {
    checkInterrupt();
    if (t > t_) advanceTo(t);
}

bool HeadlessFrontend::takeKey() {
    checkInterrupt();
    if (nextKey_ < options_.keyTimes.size() && options_.keyTimes[nextKey_] <= t_) {
        ++nextKey_;
        updateKeyDue();
        return true;
    }
    return false;
}

bool HeadlessFrontend::waitForKey() {
    checkInterrupt();
    if (nextKey_ < options_.keyTimes.size()) {
        advanceTo(std::max(t_, options_.keyTimes[nextKey_]));
        ++nextKey_;
        updateKeyDue();
        return true;
    }
    // Nobody will press a key: let the message stand for a second so that it
    // is seen in the recorded pictures, then carry on as if one came.
    advanceTo(t_ + 1.0);
    return false;
}

void HeadlessFrontend::advanceTo(double t) {
    sampler_.observe(t_, t);
    t_ = t;
    updateKeyDue();
}

}  // namespace codedemo
