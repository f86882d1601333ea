/*
 * Reduces the run's events to add calls and a closing finish.
 */
#include "outputs/recorder.h"

#include <cmath>
#include <memory>

namespace codedemo {

void Recorder::picture(double t, int n, const Picture& picture) {
    if (ended_) return;
    add(started_ ? t : 0.0, n, picture);
    started_ = true;
}

void Recorder::end(double t, int /*status*/) {
    if (ended_) return;
    if (!started_) {
        // While ended_ is still false, or picture would drop it.
        const auto black = std::make_unique<Picture>();
        picture(0.0, 1, *black);
    }
    // Before finish, so a second end is ignored even if finish throws.
    ended_ = true;
    finish(t);
}

std::int64_t ticksAt(double seconds, double perSecond) {
    return static_cast<std::int64_t>(std::nearbyint(seconds * perSecond));
}

}  // namespace codedemo
