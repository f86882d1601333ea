/*
 * Redraws one line in place, at most every 100 ms unless a new stage forces it.
 */
#include "outputs/progress_line.h"

namespace codedemo {

void ProgressLine::update(double t, bool force) {
    auto now = Clock::now();
    if (now - started_ < showAfter_) return;
    if (shown_ && !force && now - lastShown_ < std::chrono::milliseconds(100)) return;
    std::fprintf(out_, "\rcodedemo: rendering %-8s %7.2f s", stage_.c_str(), t);
    std::fflush(out_);
    lastShown_ = now;
    shown_ = true;
}

void ProgressLine::end(double t, int /*status*/) {
    if (!shown_) return;
    // Twelve spaces wipe what a longer rendering line would leave behind.
    std::fprintf(out_, "\rcodedemo: rendered %.2f s of the demo%-12s\n", t, "");
    std::fflush(out_);
}

}  // namespace codedemo
