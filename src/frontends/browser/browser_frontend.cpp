#include "frontends/browser/browser_frontend.h"

#include <algorithm>
#include <cmath>

namespace codedemo {

namespace {

// A wait that follows a change of the display first sleeps to the next
// refresh instant, so that the new picture reaches the canvas when the
// monitor would have shown it; waking this much later makes sure the
// instant has passed.
constexpr double kPastRefreshMs = 0.05;
// Browsers hold timers set from timers back to 4 ms or more: a wait is not
// split at a refresh that leaves less than this of it, or its end would be
// late (the picture is then shown when the wait ends, a few ms after its
// refresh).
constexpr double kShortestNapMs = 5.0;
// While paused, or waiting for a key, nothing is due until the viewer acts
// (the page wakes the program then).
constexpr double kIdleNapMs = 60000;

}  // namespace

BrowserFrontend::BrowserFrontend(WebPage& page, const Display& display, PictureSampler& sampler)
    : page_(page), display_(display), sampler_(sampler) {
    page_.takeEvents();
    startMs_ = page_.nowMs();
    lastMs_ = startMs_;
    startTimeOfDay_ = page_.timeOfDay();
    // The page cannot deliver input while the program draws: only a wait
    // lets the browser run, and every wait takes what came meanwhile.
    countsWork_ = false;
    keyMayWait_ = false;
}

double BrowserFrontend::advance() {
    lastMs_ = std::max(lastMs_, page_.nowMs());
    const double held = pausedMs_ + (paused_ ? lastMs_ - pauseBeganMs_ : 0.0);
    const double t = (lastMs_ - startMs_ - held) / 1000.0;
    if (t > lastNow_) {
        sampler_.observe(lastNow_, t);
        lastNow_ = t;
    }
    return lastNow_;
}

double BrowserFrontend::now() {
    return advance();
}

void BrowserFrontend::takeEvents() {
    for (const PageEvent& event : page_.takeEvents()) {
        // An event is never dated before what the clock has already shown.
        const double at = std::max(event.ms, lastMs_);
        if (paused_) {
            // The key that ends a pause is the pause's own: not the demo's.
            paused_ = false;
            pausedMs_ += at - pauseBeganMs_;
        } else if (event.kind == PageEvent::Kind::Pause) {
            paused_ = true;
            pauseBeganMs_ = at;
        } else {
            ++pendingKeys_;
        }
    }
    keyMayWait_ = pendingKeys_ > 0;
}

void BrowserFrontend::waitUntil(double target) {
    takeEvents();
    for (;;) {
        const double t = advance();
        present();
        if (!paused_ && t >= target) return;
        double napMs = paused_ ? kIdleNapMs : (target - t) * 1000.0;
        const double refresh = std::ceil(t * kRefreshHz) / kRefreshHz;
        if (!paused_ && (target - refresh) * 1000.0 >= kShortestNapMs &&
            display_.generation() != generationAtRefresh_)
            napMs = (refresh - t) * 1000.0 + kPastRefreshMs;
        page_.sleepMs(napMs);
        // What the viewer did comes first: a pause dates from its key.
        takeEvents();
        // Once a refresh instant has passed, the sampler has seen the
        // display as it stands.
        if (refresh < advance()) generationAtRefresh_ = display_.generation();
    }
}

bool BrowserFrontend::takeKey() {
    if (pendingKeys_ == 0) return false;
    --pendingKeys_;
    keyMayWait_ = pendingKeys_ > 0;
    return true;
}

bool BrowserFrontend::waitForKey() {
    for (;;) {
        takeEvents();
        advance();
        present();
        if (!paused_ && takeKey()) return true;
        page_.sleepMs(kIdleNapMs);
    }
}

void BrowserFrontend::present() {
    if (sampler_.pictureCount() == shownPicture_) return;
    shownPicture_ = sampler_.pictureCount();
    page_.show(sampler_.lastPicture());
}

}  // namespace codedemo
