// What the browser frontend needs of the web page around it: the page's
// clock, a sleep that hands control back to the browser, the viewer's input
// and the canvas. The page classifies the input itself (a modifier alone,
// full screen, the timeline's own clicks and the browser's shortcuts never
// reach the program as keys).
#pragma once

#include <string>
#include <vector>

#include "machine/display.h"

namespace codedemo {

struct PageEvent {
    enum class Kind {
        Key,          // a key press, click or tap for the demo
        Pause,        // the Pause key: held until the next key, which is its own
        Toggle,       // the timeline's play/pause control
        Hidden,       // the tab went out of sight
        Shown,        // ... and came back
        Seek,         // the timeline asks for the moment `value`
        View,         // F9 or the bar: the picture or how it is drawn
        StepForward,  // paused in the making-of view: the next display operation
        StepBack,     // ... or the one before
        Speed,        // the demo's clock at `value` times real time from now
    };
    Kind kind = Kind::Key;
    double ms = 0;  // on the page's clock, when the viewer acted
    double value = 0;
};

class WebPage {
  public:
    virtual ~WebPage() = default;

    // The page's clock in milliseconds; never decreases.
    virtual double nowMs() = 0;
    // Gives control back to the browser for about `ms` milliseconds (for
    // ever when infinite), or less when the viewer acts meanwhile.
    virtual void sleepMs(double ms) = 0;
    // What the viewer did since the last call, oldest first.
    virtual std::vector<PageEvent> takeEvents() = 0;
    // Puts the picture on the canvas.
    virtual void show(const Picture& picture) = 0;
    // The demo's clock as the page should draw it: `t` at page time `ms`,
    // moving on in real time unless `held`.
    virtual void clock(double t, double ms, bool held) = 0;

    // The making-of view: whether it is shown instead of the picture, and
    // the display operation the viewer has stepped to ("" when none); the
    // canvas is drawn again for a change of either.
    virtual bool makingOf() const = 0;
    virtual void showMakingOf(bool on) = 0;
    virtual void showStep(const std::string& operation) = 0;
    // How fast the demo's clock goes against the page's.
    virtual double speed() const = 0;
    virtual void setSpeed(double speed) = 0;
};

}  // namespace codedemo
