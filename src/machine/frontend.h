// What a frontend provides to the services: emulated time, key presses and
// the moments at which the display is seen. The window frontend maps it to
// the real clock and SDL events; the browser one to the page's clock, its
// input and its canvas; the headless one to a virtual clock and a key
// script.
#pragma once

#include <csignal>

#include "machine/fault.h"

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

    // An interrupt flag set by a signal handler: once it is non-zero, the
    // frontend's next step ends the run with that status.
    void watchInterrupt(const volatile std::sig_atomic_t* flag) { interrupt_ = flag; }

    // The status the watched flag asks for, 0 while none.
    int interruptStatus() const {
        return interrupt_ != nullptr ? static_cast<int>(*interrupt_) : 0;
    }

  protected:
    void checkInterrupt() const {
        if (interrupt_ != nullptr && *interrupt_ != 0)
            throw ProgramEnd{static_cast<int>(*interrupt_)};
    }

    bool countsWork_ = true;
    bool keyMayWait_ = true;

  private:
    const volatile std::sig_atomic_t* interrupt_ = nullptr;
};

}  // namespace codedemo
