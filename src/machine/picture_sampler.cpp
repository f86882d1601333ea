#include "machine/picture_sampler.h"

#include <cmath>

namespace codedemo {

PictureSampler::PictureSampler(const Display& display, RunObserver& log)
    : display_(display), log_(log), last_(std::make_unique<Picture>()) {}

void PictureSampler::observe(double from, double to) {
    if (!(to > from)) return;
    // The picture is constant over [from, to): one look at the first
    // refresh instant inside it says all there is to say.
    double k = std::ceil(from * kRefreshHz);
    if ((k - 1.0) / kRefreshHz >= from) k -= 1.0;
    double instant = k / kRefreshHz;
    if (instant < to) look(instant);
}

void PictureSampler::finish(double t) {
    if (count_ == 0) look(t);
}

void PictureSampler::look(double t) {
    if (count_ > 0 && display_.generation() == lastGeneration_) return;
    lastGeneration_ = display_.generation();
    if (count_ > 0 && display_.shows(*last_)) return;
    display_.visiblePicture(*last_);
    ++count_;
    log_.picture(t, count_, *last_);
}

}  // namespace codedemo
