#include "frontends/window/window_clock.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <thread>

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "machine/picture_sampler.h"

namespace codedemo {

namespace {

// A wait sleeps until this long before its instant and spins the rest:
// with the timer slack taken down a sleep ends within some tens of
// microseconds of its time, and spinning costs the processor.
constexpr double kSpinMargin = 0.00015;

}  // namespace

void RealClock::start() {
    start_ = Clock::now();
    startTimeOfDay_ = localTimeOfDay(std::chrono::system_clock::now());
    pausedSeconds_ = 0;
}

double RealClock::realSeconds() const {
    return std::chrono::duration<double>(Clock::now() - start_).count();
}

void RealClock::pause() {
    pauseBegan_ = realSeconds();
}

void RealClock::resume() {
    pausedSeconds_ += realSeconds() - pauseBegan_;
}

double localTimeOfDay(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    std::time_t seconds = system_clock::to_time_t(when);
    double fraction = duration<double>(when - system_clock::from_time_t(seconds)).count();
    if (fraction < 0) {
        --seconds;
        fraction += 1.0;
    }
    std::tm local{};
    localtime_r(&seconds, &local);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + std::min(local.tm_sec, 59) + fraction;
}

double napLength(double left, double t, bool refreshDue) {
    if (left <= kSpinMargin) return 0;
    double nap = std::min(left - kSpinMargin, kLongestNap);
    if (refreshDue) {
        double nextRefresh = (std::floor(t * kRefreshHz) + 1.0) / kRefreshHz;
        nap = std::min(nap, nextRefresh - t + 1e-5);
    }
    return nap;
}

void sleepSeconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void tightenTimerSlack() {
#ifdef __linux__
    // Sleeps may otherwise end up to 50 microseconds late, a third of the
    // spin that finishes each wait.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}

}  // namespace codedemo
