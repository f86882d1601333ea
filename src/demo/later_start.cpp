/*
 * One filter forwards events from a chosen moment on and drops earlier ones; the other holds back
 * early pictures, then restarts time and picture numbers for its output.
 */
#include "demo/later_start.h"

#include <algorithm>

namespace codedemo {

void EventsFrom::stage(double t, std::string_view name) {
    if (shown(t)) to_.stage(t, name);
}

void EventsFrom::caption(double t, int n) {
    if (shown(t)) to_.caption(t, n);
}

void EventsFrom::credit(double t, int n) {
    if (shown(t)) to_.credit(t, n);
}

void EventsFrom::key(double t) {
    if (shown(t)) to_.key(t);
}

void EventsFrom::wait(double t, double late) {
    if (shown(t)) to_.wait(t, late);
}

void EventsFrom::errorStop(double t, std::string_view message) {
    if (shown(t)) to_.errorStop(t, message);
}

void EventsFrom::picture(double t, int n, const Picture& picture) {
    if (shown(t)) to_.picture(t, n, picture);
}

void RecordingFrom::picture(double t, int /*n*/, const Picture& picture) {
    if (t < from_) {
        // Allocated once and then overwritten, so just the latest early picture is held.
        if (!visible_) visible_ = std::make_unique<Picture>();
        *visible_ = picture;
        return;
    }
    // With from_ at 5, a picture at 7 goes out as number 2 at 2 s, after the held one as number 1
    // at 0; a picture at exactly 5 replaces the held one.
    begin(t == from_);
    to_.picture(t - from_, ++recorded_, picture);
}

void RecordingFrom::begin(bool pictureAtTheMoment) {
    if (begun_) return;
    begun_ = true;
    if (visible_ && !pictureAtTheMoment) to_.picture(0, ++recorded_, *visible_);
    visible_.reset();
}

void RecordingFrom::end(double t, int status) {
    // A run stopped before the moment still leaves what was visible last.
    begin(false);
    // A run ending at 3 with from_ at 5 would give -2, so its end is reported at 0.
    to_.end(std::max(t - from_, 0.0), status);
}

}  // namespace codedemo
