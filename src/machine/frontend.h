// What a frontend provides to the services: emulated time, key presses and
// the moments at which the display is seen. The window frontend maps it to
// the real clock and SDL events; the headless one to a virtual clock and a
// key script.
#pragma once

namespace codedemo {

class Frontend {
  public:
    virtual ~Frontend() = default;

    // Emulated seconds since the start of the run; never decreases.
    virtual double now() = 0;
    // Time of day at the start of the run, in seconds since midnight.
    virtual double startTimeOfDay() const = 0;
    // A drawing, copying, clearing or printing call has just been made.
    // Called only while countsWork() holds: the opening makes such calls by
    // the ten thousand, and a frontend with nothing to do for them is spared.
    virtual void workDone() = 0;
    bool countsWork() const { return countsWork_; }
    // False only while the frontend knows that no key press can be waiting, so
    // that the opening's poll after every pixel costs next to nothing.
    bool keyMayWait() const { return keyMayWait_; }
    // Returns once emulated time has reached t (never earlier). The window
    // sleeps and keeps itself responsive; headless jumps there.
    virtual void waitUntil(double t) = 0;
    // Takes one queued key press, if there is one; never blocks.
    virtual bool takeKey() = 0;
    // Blocks until a key press comes and takes it; false when none can come
    // (a headless key script that has run out).
    virtual bool waitForKey() = 0;

  protected:
    bool countsWork_ = true;
    bool keyMayWait_ = true;
};

}  // namespace codedemo
