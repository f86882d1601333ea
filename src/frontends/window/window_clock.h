// The window's time: real seconds since the run's start, less the time
// spent paused, and the time of day at the start; and how a wait sleeps:
// straight to its end, woken early only by input or a signal.
#pragma once

#include <signal.h>

#include <chrono>

namespace codedemo {

class RealClock {
  public:
    // Starts counting now, at emulated second `from` (a run shown from a
    // later moment), for a run that began at `timeOfDay` (seconds since
    // midnight).
    void start(double timeOfDay, double from = 0);
    // Emulated seconds go `speed` times as fast as real ones (1 unless set;
    // slow motion below it). The one place where real time becomes the
    // demo's.
    void setSpeed(double speed) { speed_ = speed; }
    double speed() const { return speed_; }
    // Real seconds since the start, pauses included.
    double realSeconds() const;
    // Emulated seconds: from the start's, real seconds less the time spent
    // paused, at the speed set; they stand still while paused.
    double seconds() const {
        return from_ + ((paused_ ? pauseBegan_ : realSeconds()) - pausedSeconds_) * speed_;
    }
    // Moves emulated time on to t at once (while paused, a viewer's step
    // past a wait); never back.
    void jumpTo(double t);
    double startTimeOfDay() const { return startTimeOfDay_; }

    void pause();
    void resume();

  private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point start_ = Clock::now();
    double startTimeOfDay_ = 0;
    double from_ = 0;
    double pausedSeconds_ = 0;
    double pauseBegan_ = 0;
    bool paused_ = false;
    double speed_ = 1;
};

// Seconds since local midnight, with the fraction of the current second.
double localTimeOfDay(std::chrono::system_clock::time_point when);

// Longest sleep where input cannot end it early (no connection to the
// window system to watch): closing the window is noticed within it.
constexpr double kLongestNap = 0.010;

// How long a wait that is `left` seconds from its end sleeps now: all of it
// when input ends a sleep at once, otherwise at most a nap.
double napLength(double left, bool inputWakes);

// Whether a refresh instant (when the display is looked at) lies in
// [t, end): only then is the picture shown during a wait from t to end the
// one the run records.
bool refreshWithin(double t, double end);

// Holds every signal back for its lifetime, so that the interrupt flag can
// be looked at and a sleep begun with no signal slipping in between: the
// sleep lets them in again (`before`) for as long as it lasts.
class HeldSignals {
  public:
    HeldSignals();
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
    const sigset_t& before() const { return before_; }

  private:
    sigset_t before_;
};

// Sleeps `seconds` (for ever when infinite), or less when input arrives on
// `fd` (none is watched when it is negative) or a signal comes in; signals
// are masked by `during` meanwhile. True when input came.
class InputSleeper {
  public:
    InputSleeper();
    ~InputSleeper();
    InputSleeper(const InputSleeper&) = delete;
    InputSleeper& operator=(const InputSleeper&) = delete;

    bool sleep(double seconds, int fd, const sigset_t& during);

  private:
    // A timer the sleep watches beside the input (-1 where there is none):
    // the kernel lets a plain timeout end late by a thousandth of its
    // length, a millisecond for a second's wait; this timer keeps to the
    // timer slack.
    int timer_ = -1;
};

// Lets sleeps end within microseconds of their time (process-wide).
void tightenTimerSlack();

}  // namespace codedemo
