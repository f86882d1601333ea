/*
 * Reads the steady clock as emulated seconds that can be paused, and puts the thread to sleep
 * until a time, input or a signal. Pauses and jumps only adjust offsets that the next reading
 * applies, so no tick has to run. For a sleep, the caller constructs HeldSignals, checks its
 * interrupt flag, then passes the saved mask to InputSleeper, whose ppoll lets signals in only
 * while it waits.
 */
#include "frontends/window/window_clock.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/timerfd.h>
#endif

#include <algorithm>
#include <cmath>
#include <ctime>

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "machine/picture_sampler.h"

namespace codedemo {

void RealClock::start(double timeOfDay, double from) {
    start_ = Clock::now();
    startTimeOfDay_ = timeOfDay;
    from_ = from;
    pausedSeconds_ = 0;
    paused_ = false;
}

double RealClock::realSeconds() const {
    return std::chrono::duration<double>(Clock::now() - start_).count();
}

void RealClock::pause() {
    pauseBegan_ = realSeconds();
    paused_ = true;
}

void RealClock::resume() {
    // Paused at 5 real seconds and resumed at 8, this adds 3, so the reading goes on from where it
    // stood.
    pausedSeconds_ += realSeconds() - pauseBegan_;
    paused_ = false;
}

void RealClock::jumpTo(double t) {
    const double now = seconds();
    // The gap is in emulated seconds, so it goes into from_, which the speed does not scale.
    if (t > now) from_ += t - now;
}

double localTimeOfDay(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    std::time_t seconds = system_clock::to_time_t(when);
    double fraction = duration<double>(when - system_clock::from_time_t(seconds)).count();
    // The conversion to time_t may round up: 12.7 taken as 13 leaves -0.3, put right here to 12
    // and 0.7.
    if (fraction < 0) {
        --seconds;
        fraction += 1.0;
    }
    std::tm local{};
    localtime_r(&seconds, &local);
    // A leap second (60) counts as 59.
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + std::min(local.tm_sec, 59) + fraction;
}

double napLength(double left, bool inputWakes) {
    if (!(left > 0)) return 0;
    return inputWakes ? left : std::min(left, kLongestNap);
}

bool refreshWithin(double t, double end) {
    return std::ceil(t * kRefreshHz) / kRefreshHz < end;
}

HeldSignals::HeldSignals() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before_);
}

HeldSignals::~HeldSignals() {
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

namespace {

// Rounded up: a sleep that ended a nanosecond short would cost a second
// wake-up for nothing.
timespec durationOf(double seconds) {
    // The cap of 1e9 seconds keeps the nanoseconds within a long long.
    const auto ns = static_cast<long long>(std::ceil(std::clamp(seconds, 0.0, 1e9) * 1e9));
    return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

}  // namespace

InputSleeper::InputSleeper() {
#ifdef __linux__
    timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
#endif
}

InputSleeper::~InputSleeper() {
    if (timer_ >= 0) ::close(timer_);
}

bool InputSleeper::sleep(double seconds, int fd, const sigset_t& during) {
    pollfd watched[2] = {{fd, POLLIN, 0}, {timer_, POLLIN, 0}};
    const bool finite = std::isfinite(seconds);
    timespec timeout = durationOf(finite ? seconds : 0);
    const timespec* limit = finite ? &timeout : nullptr;
    int count = fd >= 0 ? 1 : 0;
#ifdef __linux__
    // Setting the timer also clears an expiry left from an earlier sleep;
    // an infinite sleep disarms it.
    itimerspec alarm{};
    // An all-zero value would disarm the timer, so a zero sleep asks for one nanosecond.
    if (finite)
        alarm.it_value = timeout.tv_sec == 0 && timeout.tv_nsec == 0 ? timespec{0, 1} : timeout;
    if (timer_ >= 0 && timerfd_settime(timer_, 0, &alarm, nullptr) == 0) {
        // Without an input descriptor the timer moves into slot 0, hence the test of fd below.
        watched[count] = watched[1];
        ++count;
        limit = nullptr;
    }
#endif
    const int ready = ppoll(watched, count, limit, &during);
    return ready > 0 && fd >= 0 && (watched[0].revents & POLLIN) != 0;
}

void tightenTimerSlack() {
#ifdef __linux__
    // Sleeps may otherwise end up to 50 microseconds late.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}

}  // namespace codedemo
