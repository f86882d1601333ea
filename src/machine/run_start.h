// A run begun at a moment. A run is a function of its seed, its time of
// day at 0 s and its key presses, so any moment of it is reached by playing
// it again from the start: unseen and at once up to the moment, on a
// virtual clock that takes the planned keys when they fall due as the
// headless clock does, and from there on in real time. The window's
// --start-at, the page's links to a moment, its seeks and replays, and the
// outputs of such a run (demo/later_start.h) all take this one value, and
// both real frontends go through the one step below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "machine/picture_sampler.h"

namespace codedemo {

struct RunStart {
    std::optional<double> seed;       // none: from the timer, as the run starts
    std::optional<double> timeOfDay;  // at 0 s, seconds since midnight; none: as the run starts
    std::vector<double> keyTimes;     // key presses before the moment, ascending
    double moment = 0;                // the first moment shown, seconds since the run's start
    // A viewer stepping through the display operations: the run stops, on
    // the virtual clock all the way, once it has made this many.
    std::optional<std::uint64_t> stopAtOperation{};
};

// The demo's clock in a real frontend: the replay up to the start's moment,
// the hand-over there, and real time after it. Before the moment, work and
// waits only move the clock, nothing is shown, and the planned keys are
// taken when they fall due; a wait for a key goes to the next planned one,
// or lets the message stand a second without one, as headless. From the
// hand-over the demo's time follows the frontend's real clock, held while
// the viewer pauses or cannot see the run. Every reading of the demo's time
// and every sleep's length pass through here, at the run's speed: the
// demo's seconds are `speed` times as fast as real ones (slow motion below
// 1), the one place where real time becomes the demo's.
class RunClock {
  public:
    // The frontend's real clock counts `realPerSecond` a second (1 for
    // seconds, 1000 for the page's milliseconds).
    RunClock(RunStart start, PictureSampler& sampler, double realPerSecond, double speed = 1)
        : start_(std::move(start)),
          sampler_(sampler),
          realPerSecond_(realPerSecond),
          speed_(speed) {}

    const RunStart& start() const { return start_; }
    bool replaying() const { return replaying_; }
    // The demo's time at the last reading: the sampler has recorded every
    // refresh before it.
    double now() const { return now_; }
    // Moves the demo's time on to t (never back), recording the refreshes.
    void moveTo(double t);

    // Before the moment. Each step returns true when it reached the
    // moment: the frontend then hands over, and goes on with the step in
    // real time. A start at 0 s is there at once; a run that stops at an
    // operation is never there, unless a key wait hands it over.
    bool atMoment() const { return !start_.stopAtOperation && now_ >= start_.moment; }
    // Moves to t, or to the moment where t is past it.
    bool replayTo(double t);
    // A wait for a key: to the next planned key, which is taken (`took`,
    // its time), or a second on without one.
    bool replayKeyWait(std::optional<double>& took);
    // The planned key due now, taken: its time.
    std::optional<double> takePlannedKey();
    bool plannedKeyDue() const {
        return nextKey_ < start_.keyTimes.size() && start_.keyTimes[nextKey_] <= now_;
    }
    // The planned keys not yet taken.
    std::vector<double> plannedKeysLeft() const;

    // Real time takes over at the frontend's real instant `real`, from now().
    void handOver(double real);
    // The demo's time at real instant `real` (from the hand-over on).
    double at(double real) const {
        return held_ ? baseT_ : baseT_ + (real - baseReal_) / realPerSecond_ * speed_;
    }
    // The real time that `seconds` of the demo's time take.
    double realOf(double seconds) const { return seconds * realPerSecond_ / speed_; }
    double speed() const { return speed_; }
    // From real instant `real` on, the demo's clock runs at `speed`.
    void setSpeed(double speed, double real);
    // Moves the demo's time on to t at once from real instant `real` (a
    // viewer's step past a wait); never back.
    void skipTo(double t, double real);
    // Holds the demo's time (paused, or out of sight) or lets it run, from
    // real instant `real`.
    void hold(bool held, double real);
    bool held() const { return held_; }

  private:
    RunStart start_;
    PictureSampler& sampler_;
    double realPerSecond_;
    double speed_;
    bool replaying_ = true;
    double now_ = 0;
    std::size_t nextKey_ = 0;
    // Real time: the demo's clock was baseT_ at real instant baseReal_.
    double baseT_ = 0;
    double baseReal_ = 0;
    bool held_ = false;
};

}  // namespace codedemo
