/*
 * Splits one run's events between two logs at the moment from_. The events log keeps the run's own
 * times and picture numbers, while the recordings log gets pictures only, timed from the moment
 * and numbered from 1.
 */
#include "demo/later_start.h"

#include <algorithm>
#include <exception>

namespace codedemo {

LaterStart::LaterStart(double from) : from_(from) {}

void LaterStart::stage(double t, std::string_view name) {
    if (shown(t)) events_.stage(t, name);
}

void LaterStart::caption(double t, int n) {
    if (shown(t)) events_.caption(t, n);
}

void LaterStart::credit(double t, int n) {
    if (shown(t)) events_.credit(t, n);
}

void LaterStart::key(double t) {
    if (shown(t)) events_.key(t);
}

void LaterStart::wait(double t, double late) {
    if (shown(t)) events_.wait(t, late);
}

void LaterStart::errorStop(double t, std::string_view message) {
    if (shown(t)) events_.errorStop(t, message);
}

void LaterStart::picture(double t, int n, const Picture& picture) {
    if (!shown(t)) {
        // One buffer, allocated at the first early picture and overwritten by each later one.
        if (!visible_) visible_ = std::make_unique<Picture>();
        *visible_ = picture;
        return;
    }
    events_.picture(t, n, picture);
    // Must precede the next line, as it may use up number 1. With from_ at 10 and pictures at 8
    // and 12, the recordings get picture 1 at 0 s and picture 2 at 2 s.
    beginRecordings(t == from_);
    recordings_.picture(t - from_, ++recorded_, picture);
}

void LaterStart::beginRecordings(bool pictureAtTheMoment) {
    if (begun_) return;
    begun_ = true;
    if (visible_ && !pictureAtTheMoment) recordings_.picture(0, ++recorded_, *visible_);
    visible_.reset();
}

void LaterStart::end(double t, int status) {
    std::exception_ptr failure;
    try {
        // A run stopped before the moment still leaves what was visible last.
        beginRecordings(false);
        // A run ending at 7 with from_ at 10 would give -3, so the end is held at 0.
        recordings_.end(std::max(t - from_, 0.0), status);
    } catch (...) {
        failure = std::current_exception();
    }
    events_.end(t, traceStatus_ ? traceStatus_(status) : status);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace codedemo
