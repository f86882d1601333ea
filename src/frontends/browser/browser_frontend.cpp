#include "frontends/browser/browser_frontend.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>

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
// (the page wakes the program then), and the page sets no timer at all.
constexpr double kIdleNapMs = std::numeric_limits<double>::infinity();

}  // namespace

BrowserFrontend::BrowserFrontend(WebPage& page, const Display& display, PictureSampler& sampler,
                                 RunStart start, bool paused, DrawingRecord* record)
    : page_(page),
      display_(display),
      sampler_(sampler),
      record_(record),
      run_(std::move(start), sampler, 1000.0, page.speed()),
      pausedAtStart_(paused) {
    // Only whether the tab is in sight carries over from before the run.
    for (const PageEvent& event : page_.takeEvents()) {
        if (event.kind == PageEvent::Kind::Hidden) hidden_ = true;
        if (event.kind == PageEvent::Kind::Shown) hidden_ = false;
    }
    // The page cannot deliver input while the program draws: only a wait
    // lets the browser run, and every wait takes what came meanwhile.
    countsWork_ = false;
    if (run_.atMoment()) handOver();
    updateKeyMayWait();
}

void BrowserFrontend::handOver() {
    userPaused_ = pausedAtStart_;
    lastMs_ = page_.nowMs();
    run_.handOver(lastMs_);
    run_.hold(held(), lastMs_);
    present();
    page_.clock(run_.now(), lastMs_, held());
}

double BrowserFrontend::advance() {
    if (isVirtual()) return run_.now();
    lastMs_ = std::max(lastMs_, page_.nowMs());
    run_.moveTo(run_.at(lastMs_));
    return run_.now();
}

double BrowserFrontend::now() {
    return advance();
}

void BrowserFrontend::updateKeyMayWait() {
    keyMayWait_ = isVirtual() ? run_.plannedKeyDue() : !arrivals_.empty();
}

void BrowserFrontend::hold(bool userPaused, bool hidden, double at) {
    userPaused_ = userPaused;
    hidden_ = hidden;
    run_.hold(held(), at);
    page_.clock(run_.at(at), at, held());
}

void BrowserFrontend::takeEvents() {
    std::optional<double> seekTo;
    for (const PageEvent& event : page_.takeEvents()) {
        // An event is never dated before what the clock has already shown.
        const double at = std::max(event.ms, lastMs_);
        switch (event.kind) {
            case PageEvent::Kind::Key:
                // The key that ends a pause is the pause's own: not the demo's.
                if (userPaused_)
                    hold(false, hidden_, at);
                else
                    arrivals_.push_back(run_.at(at));
                break;
            case PageEvent::Kind::Pause:
                hold(!userPaused_, hidden_, at);
                break;
            case PageEvent::Kind::Toggle:
                hold(!userPaused_, hidden_, at);
                break;
            case PageEvent::Kind::Hidden:
                hold(userPaused_, true, at);
                break;
            case PageEvent::Kind::Shown:
                hold(userPaused_, false, at);
                break;
            case PageEvent::Kind::Seek:
                // A drag sends many: the last one counts.
                seekTo = event.value;
                break;
            case PageEvent::Kind::View:
                page_.showMakingOf(!page_.makingOf());
                shownPicture_ = -1;
                break;
            case PageEvent::Kind::StepForward:
            case PageEvent::Kind::StepBack:
                if (userPaused_ && page_.makingOf() && !seekTo)
                    throw planStep(event.kind == PageEvent::Kind::StepForward);
                break;
            case PageEvent::Kind::Speed:
                run_.setSpeed(event.value, at);
                hold(userPaused_, hidden_, at);
                page_.setSpeed(event.value);
                break;
        }
    }
    if (seekTo) throw restartAt(*seekTo, userPaused_);
    updateKeyMayWait();
}

RunRestart BrowserFrontend::restartAt(double t, bool paused) const {
    RunStart start{run_.start().seed, run_.start().timeOfDay, {}, std::max(0.0, t)};
    // What the viewer pressed before the moment, taken or still on its way
    // to the next poll, which is where a new run takes it too.
    const auto before = [&](double k) { return k < start.moment; };
    const std::vector<double> planned = run_.plannedKeysLeft();
    for (const auto* keys : {&taken_, &planned})
        std::copy_if(keys->begin(), keys->end(), std::back_inserter(start.keyTimes), before);
    std::copy_if(arrivals_.begin(), arrivals_.end(), std::back_inserter(start.keyTimes), before);
    std::sort(start.keyTimes.begin(), start.keyTimes.end());
    return {std::move(start), paused};
}

void BrowserFrontend::operation(const DisplayOperation& operation) {
    ++operations_;
    if (record_ != nullptr) record_->operation(operation);
    if (run_.start().stopAtOperation && operations_ >= *run_.start().stopAtOperation) {
        lastOperation_ = operationName(operation);
        throw OperationReached{};
    }
}

RunRestart BrowserFrontend::planStep(bool forwards) const {
    // Whether stopped at it or held in a wait after it, the run is at its
    // last operation: on is the one after, back the one before.
    const std::uint64_t at = operations_;
    RunRestart step = restartAt(std::nextafter(run_.now(), INFINITY), true);
    step.start.stopAtOperation = forwards ? at + 1 : std::max<std::uint64_t>(at, 2) - 1;
    return step;
}

void BrowserFrontend::takeSetting(const PageEvent& event) {
    if (event.kind == PageEvent::Kind::Speed) {
        run_.setSpeed(event.value, lastMs_);
        page_.setSpeed(event.value);
        return;
    }
    page_.showMakingOf(!page_.makingOf());
    shownPicture_ = -1;
    present();
}

RunRestart BrowserFrontend::heldAtOperation() {
    // What the viewer sees: the display as the operation left it.
    page_.showStep(lastOperation_);
    shownPicture_ = -1;
    userPaused_ = true;
    lastMs_ = page_.nowMs();
    if (run_.replaying()) run_.handOver(lastMs_);
    run_.hold(true, lastMs_);
    present();
    page_.clock(run_.now(), lastMs_, true);
    for (;;) {
        for (const PageEvent& event : page_.takeEvents()) {
            switch (event.kind) {
                case PageEvent::Kind::StepForward:
                case PageEvent::Kind::StepBack:
                    if (page_.makingOf())
                        return planStep(event.kind == PageEvent::Kind::StepForward);
                    break;
                case PageEvent::Kind::View:
                case PageEvent::Kind::Speed:
                    takeSetting(event);
                    break;
                case PageEvent::Kind::Seek:
                    page_.showStep("");
                    return restartAt(event.value, true);
                case PageEvent::Kind::Key:
                case PageEvent::Kind::Pause:
                case PageEvent::Kind::Toggle:
                    // Played on from here, in real time.
                    page_.showStep("");
                    return restartAt(run_.now(), false);
                case PageEvent::Kind::Hidden:
                case PageEvent::Kind::Shown:
                    break;
            }
        }
        page_.sleepMs(kIdleNapMs);
    }
}

void BrowserFrontend::waitUntil(double target) {
    if (isVirtual()) {
        const bool atMoment = run_.replayTo(target);
        updateKeyMayWait();
        if (!atMoment) return;
        handOver();
    }
    takeEvents();
    for (;;) {
        const double t = advance();
        present();
        if (!held() && t >= target) return;
        double napMs = held() ? kIdleNapMs : run_.realOf(target - t);
        const double refresh = std::ceil(t * kRefreshHz) / kRefreshHz;
        if (!held() && run_.realOf(target - refresh) >= kShortestNapMs &&
            display_.generation() != generationAtRefresh_)
            napMs = run_.realOf(refresh - t) + kPastRefreshMs;
        page_.sleepMs(napMs);
        // What the viewer did comes first: a pause dates from its key.
        takeEvents();
        // Once a refresh instant has passed, the sampler has seen the
        // display as it stands.
        if (refresh < advance()) generationAtRefresh_ = display_.generation();
    }
}

bool BrowserFrontend::takeKey() {
    if (isVirtual()) {
        const std::optional<double> key = run_.takePlannedKey();
        if (!key) return false;
        taken_.push_back(*key);
    } else {
        if (arrivals_.empty()) return false;
        taken_.push_back(arrivals_.front());
        arrivals_.pop_front();
    }
    updateKeyMayWait();
    return true;
}

bool BrowserFrontend::waitForKey() {
    if (isVirtual()) {
        std::optional<double> took;
        const bool atMoment = run_.replayKeyWait(took);
        if (took) taken_.push_back(*took);
        updateKeyMayWait();
        if (!atMoment) return took.has_value();
        handOver();
    }
    for (;;) {
        takeEvents();
        advance();
        present();
        if (!held() && takeKey()) return true;
        page_.sleepMs(kIdleNapMs);
    }
}

PageEvent BrowserFrontend::waitForViewer() {
    for (;;) {
        for (const PageEvent& event : page_.takeEvents()) {
            switch (event.kind) {
                case PageEvent::Kind::Key:
                case PageEvent::Kind::Pause:
                case PageEvent::Kind::Toggle:
                case PageEvent::Kind::Seek:
                    return event;
                case PageEvent::Kind::View:
                case PageEvent::Kind::Speed:
                    takeSetting(event);
                    break;
                case PageEvent::Kind::Hidden:
                case PageEvent::Kind::Shown:
                case PageEvent::Kind::StepForward:
                case PageEvent::Kind::StepBack:
                    break;
            }
        }
        page_.sleepMs(kIdleNapMs);
    }
}

void BrowserFrontend::present() {
    if (isVirtual() || sampler_.pictureCount() == shownPicture_) return;
    shownPicture_ = sampler_.pictureCount();
    page_.show(sampler_.lastPicture());
}

}  // namespace codedemo
