#include "frontends/browser/browser_frontend.h"

#include <algorithm>
#include <cmath>
#include <iterator>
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
// (the page wakes the program then).
constexpr double kIdleNapMs = 60000;

}  // namespace

BrowserFrontend::BrowserFrontend(WebPage& page, const Display& display, PictureSampler& sampler,
                                 RunPlan plan, DrawingRecord* record)
    : page_(page),
      display_(display),
      sampler_(sampler),
      record_(record),
      plan_(std::move(plan)),
      speed_(page.speed()) {
    // Only whether the tab is in sight carries over from before the run.
    for (const PageEvent& event : page_.takeEvents()) {
        if (event.kind == PageEvent::Kind::Hidden) hidden_ = true;
        if (event.kind == PageEvent::Kind::Shown) hidden_ = false;
    }
    // The page cannot deliver input while the program draws: only a wait
    // lets the browser run, and every wait takes what came meanwhile.
    countsWork_ = false;
    if (plan_.startAt <= 0 && !plan_.stopAtOperation) handOver();
    updateKeyMayWait();
}

void BrowserFrontend::handOver() {
    handedOver_ = true;
    userPaused_ = plan_.paused;
    lastMs_ = page_.nowMs();
    baseT_ = lastNow_;
    baseMs_ = lastMs_;
    present();
    page_.clock(baseT_, baseMs_, held());
}

double BrowserFrontend::clockAt(double ms) const {
    // The one place where the page's time becomes the demo's, at its speed.
    return held() ? baseT_ : baseT_ + (ms - baseMs_) / 1000.0 * speed_;
}

double BrowserFrontend::advance() {
    if (isVirtual()) return lastNow_;
    lastMs_ = std::max(lastMs_, page_.nowMs());
    const double t = clockAt(lastMs_);
    if (t > lastNow_) {
        sampler_.observe(lastNow_, t);
        lastNow_ = t;
    }
    return lastNow_;
}

double BrowserFrontend::now() {
    return advance();
}

void BrowserFrontend::jumpTo(double t) {
    if (t <= lastNow_) return;
    sampler_.observe(lastNow_, t);
    lastNow_ = t;
    updateKeyMayWait();
}

void BrowserFrontend::updateKeyMayWait() {
    keyMayWait_ = isVirtual() ? nextPlannedKey_ < plan_.keyTimes.size() &&
                                    plan_.keyTimes[nextPlannedKey_] <= lastNow_
                              : !arrivals_.empty();
}

void BrowserFrontend::hold(bool userPaused, bool hidden, double at) {
    const double t = clockAt(at);
    userPaused_ = userPaused;
    hidden_ = hidden;
    baseT_ = t;
    baseMs_ = at;
    page_.clock(baseT_, baseMs_, held());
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
                    arrivals_.push_back(clockAt(at));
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
                    throw RunRestart{planStep(event.kind == PageEvent::Kind::StepForward)};
                break;
            case PageEvent::Kind::Speed:
                hold(userPaused_, hidden_, at);
                speed_ = event.value;
                page_.setSpeed(speed_);
                break;
        }
    }
    if (seekTo) throw RunRestart{planAt(*seekTo, userPaused_)};
    updateKeyMayWait();
}

RunPlan BrowserFrontend::planAt(double t, bool paused) const {
    RunPlan plan;
    plan.startTimeOfDay = plan_.startTimeOfDay;
    plan.startAt = std::max(0.0, t);
    plan.paused = paused;
    // What the viewer pressed before the moment, taken or still on its way
    // to the next poll, which is where a new run takes it too.
    const auto before = [&](double k) { return k < plan.startAt; };
    std::copy_if(taken_.begin(), taken_.end(), std::back_inserter(plan.keyTimes), before);
    std::copy_if(arrivals_.begin(), arrivals_.end(), std::back_inserter(plan.keyTimes), before);
    std::copy_if(plan_.keyTimes.begin() + static_cast<std::ptrdiff_t>(nextPlannedKey_),
                 plan_.keyTimes.end(), std::back_inserter(plan.keyTimes), before);
    std::sort(plan.keyTimes.begin(), plan.keyTimes.end());
    return plan;
}

void BrowserFrontend::operation(const DisplayOperation& operation) {
    ++operations_;
    if (record_ != nullptr) record_->operation(operation);
    if (plan_.stopAtOperation && operations_ >= *plan_.stopAtOperation) {
        lastOperation_ = operationName(operation);
        throw OperationReached{};
    }
}

RunPlan BrowserFrontend::planStep(bool forwards) const {
    // Whether stopped at it or held in a wait after it, the run is at its
    // last operation: on is the one after, back the one before.
    const std::uint64_t at = operations_;
    RunPlan plan = planAt(std::nextafter(lastNow_, INFINITY), true);
    plan.stopAtOperation = forwards ? at + 1 : std::max<std::uint64_t>(at, 2) - 1;
    return plan;
}

void BrowserFrontend::takeSetting(const PageEvent& event) {
    if (event.kind == PageEvent::Kind::Speed) {
        speed_ = event.value;
        page_.setSpeed(speed_);
        return;
    }
    page_.showMakingOf(!page_.makingOf());
    shownPicture_ = -1;
    present();
}

RunPlan BrowserFrontend::heldAtOperation() {
    // What the viewer sees: the display as the operation left it.
    page_.showStep(lastOperation_);
    shownPicture_ = -1;
    handedOver_ = true;
    userPaused_ = true;
    baseT_ = lastNow_;
    baseMs_ = lastMs_ = page_.nowMs();
    present();
    page_.clock(baseT_, baseMs_, true);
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
                    return planAt(event.value, true);
                case PageEvent::Kind::Key:
                case PageEvent::Kind::Pause:
                case PageEvent::Kind::Toggle:
                    // Played on from here, in real time.
                    page_.showStep("");
                    return planAt(lastNow_, false);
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
        if (target < plan_.startAt || plan_.stopAtOperation) {
            jumpTo(target);
            return;
        }
        jumpTo(plan_.startAt);
        handOver();
    }
    takeEvents();
    for (;;) {
        const double t = advance();
        present();
        if (!held() && t >= target) return;
        double napMs = held() ? kIdleNapMs : (target - t) * 1000.0 / speed_;
        const double refresh = std::ceil(t * kRefreshHz) / kRefreshHz;
        if (!held() && (target - refresh) * 1000.0 / speed_ >= kShortestNapMs &&
            display_.generation() != generationAtRefresh_)
            napMs = (refresh - t) * 1000.0 / speed_ + kPastRefreshMs;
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
        if (nextPlannedKey_ >= plan_.keyTimes.size() || plan_.keyTimes[nextPlannedKey_] > lastNow_)
            return false;
        taken_.push_back(plan_.keyTimes[nextPlannedKey_++]);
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
        // As the headless clock does: a planned key is waited for, and
        // without one the message stands for a second.
        if (nextPlannedKey_ < plan_.keyTimes.size()) {
            jumpTo(plan_.keyTimes[nextPlannedKey_]);
            return takeKey();
        }
        if (lastNow_ + 1.0 < plan_.startAt) {
            jumpTo(lastNow_ + 1.0);
            return false;
        }
        jumpTo(plan_.startAt);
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
