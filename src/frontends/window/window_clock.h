// The window's time: real seconds since the window opened, less the time
// spent paused, and the time of day at the start; and how a wait sleeps so
// that it ends on time without spinning the processor.
#pragma once

#include <chrono>

namespace codedemo {

class RealClock {
  public:
    // Starts counting now.
    void start();
    // Real seconds since the start, pauses included.
    double realSeconds() const;
    // Emulated seconds: real seconds less the time spent paused.
    double seconds() const { return realSeconds() - pausedSeconds_; }
    double startTimeOfDay() const { return startTimeOfDay_; }

    void pause();
    void resume();

  private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point start_ = Clock::now();
    double startTimeOfDay_ = 0;
    double pausedSeconds_ = 0;
    double pauseBegan_ = 0;
};

// Seconds since local midnight, with the fraction of the current second.
double localTimeOfDay(std::chrono::system_clock::time_point when);

// Longest sleep inside a wait: closing the window or an interrupt is
// noticed within it.
constexpr double kLongestNap = 0.010;

// How long a wait that is `left` seconds from its end sleeps now (0: spin
// the last stretch). When the display has changed, the nap ends just after
// the next refresh instant after `t`, so that the picture is looked at on
// time.
double napLength(double left, double t, bool refreshDue);

void sleepSeconds(double seconds);

// Lets sleeps end within microseconds of their time (process-wide).
void tightenTimerSlack();

}  // namespace codedemo
