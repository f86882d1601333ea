// What the browser frontend needs of the web page around it: the page's
// clock, a sleep that hands control back to the browser, the viewer's input
// and the canvas. The page classifies the input itself (a modifier alone,
// full screen and the browser's own shortcuts never reach the program).
#pragma once

#include <vector>

#include "machine/display.h"

namespace codedemo {

struct PageEvent {
    enum class Kind { Key, Pause };
    Kind kind = Kind::Key;
    double ms = 0;  // on the page's clock, when the viewer acted
};

class WebPage {
  public:
    virtual ~WebPage() = default;

    // The page's clock in milliseconds; never decreases.
    virtual double nowMs() = 0;
    // The local time of day, in seconds since midnight.
    virtual double timeOfDay() = 0;
    // Gives control back to the browser for about `ms` milliseconds, or less
    // when the viewer acts meanwhile.
    virtual void sleepMs(double ms) = 0;
    // What the viewer did since the last call, oldest first.
    virtual std::vector<PageEvent> takeEvents() = 0;
    // Puts the picture on the canvas.
    virtual void show(const Picture& picture) = 0;
};

}  // namespace codedemo
