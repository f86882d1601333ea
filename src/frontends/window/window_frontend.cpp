#include "frontends/window/window_frontend.h"

#include <SDL.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <limits>
#include <string>

#include "files/shown_name.h"
#include "frontends/window/window_keys.h"
#include "machine/fault.h"
#include "outputs/png_writer.h"

namespace codedemo {

namespace {

// The window is attended at most this often while the demo works: often
// enough to feel immediate, rarely enough that the opening's 128,000 polls
// and pixels are not slowed by it.
constexpr double kAttendInterval = 0.005;
// The opening sets 64,000 pixels and polls the keyboard after each: even a
// clock reading per call would double its time. Every few calls is still
// within microseconds.
constexpr unsigned kWorkCallsPerReading = 16;
// No picture is shown this close to the end of a wait, so that drawing the
// window never makes a wait late.
constexpr double kShowGuard = 0.004;
// About one monitor refresh: pictures that come faster are shown as they
// come, but never more than once per refresh.
constexpr double kShowInterval = 0.012;
// Until the viewer does something.
constexpr double kForever = std::numeric_limits<double>::infinity();

// The operation a moment of the run came after, as the view names it.
std::string stepName(const DrawingRecord& record) {
    return record.anyOperation() ? operationName(record.lastOperation()) : "(the run's start)";
}

}  // namespace

std::string screenshotName(std::chrono::system_clock::time_point when,
                           const std::function<bool(const std::string&)>& taken) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = std::string("codedemo-") + stamp;
    std::string name = base + ".png";
    for (int k = 2; taken(name); ++k) name = base + "-" + std::to_string(k) + ".png";
    return name;
}

WindowFrontend::WindowFrontend(WindowScreen& screen, const WindowOptions& options,
                               const Display& display, PictureSampler& sampler,
                               DrawingRecord& record, const RunStart& start)
    : display_(display),
      sampler_(sampler),
      record_(record),
      screen_(screen),
      run_(start, sampler, 1.0, options.speed),
      workCost_(options.workCostSeconds) {
    tightenTimerSlack();
    // What the window shows (black as it opened, or an earlier run's last
    // picture) stands for the sampler's picture before its first.
    shown_.count = sampler_.pictureCount();
    // The run starts once the window is there and shown: opening it is no
    // part of the demo's time.
    clock_.start(start.timeOfDay.value_or(localTimeOfDay(std::chrono::system_clock::now())));
    screen_.beginRun(record_);
    // Only the view steps back: the drawing is kept while it is shown, so
    // that the plain picture costs nothing more.
    record_.keepHistory(screen_.makingOf(), sampler_.lastPicture());
    // Drawing takes real time here; the waits and key polls keep the window
    // answering, so the drawing calls themselves need not reach the frontend
    // unless each is to cost more.
    countsWork_ = workCost_ > 0;
    if (run_.atMoment()) run_.handOver(clock_.realSeconds());
}

double WindowFrontend::readClock() {
    if (replaying()) return run_.now();
    const int before = sampler_.pictureCount();
    run_.moveTo(run_.at(clock_.realSeconds()));
    // A picture shown ahead of its refresh is not shown again when the run
    // records it.
    if (sampler_.pictureCount() != before && display_.generation() == shown_.generation)
        shown_.count = sampler_.pictureCount();
    return run_.now();
}

void WindowFrontend::handOver() {
    clock_.start(clock_.startTimeOfDay());
    run_.handOver(clock_.realSeconds());
    attendedAt_ = 0;
    shown_.at = -1;
    show();
}

void WindowFrontend::duringWork() {
    checkInterrupt();
    if (++workCalls_ % kWorkCallsPerReading != 0) return;
    readClock();
    if (clock_.realSeconds() - attendedAt_ >= kAttendInterval) {
        attend(true);
        readClock();
    }
}

double WindowFrontend::now() {
    // A plain reading: it is also taken after the run has ended, to date
    // the end, so it neither takes events nor raises the end itself.
    return readClock();
}

void WindowFrontend::workDone() {
    // The cost is paid in real time, so that the viewer sees the countup as
    // a slow machine showed it; short debts are gathered into one sleep.
    double t = readClock();
    if (replaying()) {
        checkInterrupt();
        const double due = t + workCost_;
        if (!run_.replayTo(due)) return;
        handOver();
        // What is left of the call's cost after the first moment shown.
        t = readClock();
        workPaidTo_ = due;
    } else {
        workPaidTo_ = std::max(workPaidTo_, t) + workCost_;
    }
    if (workPaidTo_ - t >= kLongestNap)
        waitUntil(workPaidTo_);
    else
        duringWork();
}

bool WindowFrontend::takeKey() {
    if (replaying()) {
        // Before the first moment shown, only the planned keys.
        checkInterrupt();
        return run_.takePlannedKey().has_value();
    }
    duringWork();
    if (viewer_.keys == 0) return false;
    --viewer_.keys;
    return true;
}

bool WindowFrontend::waitForKey() {
    if (replaying()) {
        checkInterrupt();
        std::optional<double> took;
        if (!run_.replayKeyWait(took)) return took.has_value();
        handOver();
    }
    for (;;) {
        const double t = readClock();
        attend(false);
        if (viewer_.keys > 0) {
            --viewer_.keys;
            return true;
        }
        // Showing talks to the window system, which may bring events in
        // unseen by the sleep's watch: they are looked at first.
        if (showForWait(t, kForever)) continue;
        sleep(kForever);
    }
}

void WindowFrontend::waitUntil(double target) {
    checkInterrupt();
    if (replaying()) {
        if (!run_.replayTo(target)) return;
        handOver();
    }
    for (;;) {
        double t = readClock();
        if (t >= target) return;
        // Events first: a pause or the window's closing comes before all.
        attend(false);
        t = readClock();
        if (t >= target) return;
        if (stepping()) {
            // A step passes the wait at once: the time it would take is
            // the viewer's to spend.
            run_.skipTo(target, clock_.realSeconds());
            continue;
        }
        if (showForWait(t, target)) continue;
        // One sleep to the end: what the viewer does wakes it sooner.
        sleep(run_.realOf(target - t));
    }
}

void WindowFrontend::sleep(double seconds) {
    const int fd = screen_.eventFd();
    HeldSignals held;
    checkInterrupt();
    sleeper_.sleep(napLength(seconds, fd >= 0), fd, held.before());
}

void WindowFrontend::attend(bool mayShow) {
    attendedAt_ = clock_.realSeconds();
    takeEvents();
    if (viewer_.paused) holdWhilePaused();
    if (mayShow) showIfDue();
}

void WindowFrontend::takeEvents() {
    // Taking an event can make SDL talk to the window system, which may
    // bring more events in unseen by a sleep's watch: look again until a
    // round finds none.
    SDL_Event event;
    bool took = true;
    while (took) {
        took = false;
        while (SDL_PollEvent(&event)) {
            take(event);
            took = true;
        }
    }
    // Steps come by the dozen when a key is held or typed fast: the moment
    // is made again once for all of them.
    if (viewer_.stepMoved) showStepBack();
    if (viewer_.closed) throw ProgramEnd{0};
    checkInterrupt();
}

void WindowFrontend::holdWhilePaused() {
    // The picture stays and the clock stands still; the window keeps
    // answering (redraws, full screen, screenshots, closing), asleep until
    // the viewer does something.
    while (viewer_.paused && viewer_.stepsWanted == 0) {
        if (shown_.stale)
            show();
        else
            sleep(kForever);
        takeEvents();
    }
    attendedAt_ = clock_.realSeconds();
}

void WindowFrontend::take(const SDL_Event& event) {
    if (event.type == SDL_KEYDOWN) {
        takeKeyEvent(event.key);
        return;
    }
    switch (windowRequest(event)) {
        case WindowRequest::Close:
            viewer_.closed = true;
            break;
        case WindowRequest::Redraw:
            shown_.stale = true;
            break;
        case WindowRequest::Nothing:
            break;
    }
}

void WindowFrontend::takeKeyEvent(const SDL_KeyboardEvent& key) {
    const KeyMeaning meaning = keyMeaning(key);
    switch (meaning) {
        case KeyMeaning::Nothing:
            return;
        case KeyMeaning::ToggleFullscreen:
            screen_.setFullscreen(!screen_.fullscreen());
            shown_.stale = true;
            return;
        case KeyMeaning::Screenshot:
            saveScreenshot();
            return;
        case KeyMeaning::SwitchView:
            switchView();
            return;
        case KeyMeaning::StepForward:
        case KeyMeaning::StepBack:
            if (viewer_.paused && screen_.makingOf()) {
                if (meaning == KeyMeaning::StepForward)
                    stepForward();
                else
                    stepBack();
                return;
            }
            if (key.repeat != 0) return;
            break;
        case KeyMeaning::Pause:
        case KeyMeaning::Key:
            break;
    }
    if (viewer_.paused) {
        // The key that ends a pause is the pause's own: not the demo's.
        viewer_.paused = false;
        viewer_.stepsWanted = 0;
        viewer_.stepsBack = 0;
        viewer_.stepMoved = false;
        run_.hold(false, clock_.realSeconds());
        screen_.showPaused(false);
        screen_.showStep({}, nullptr);
        shown_.stale = true;
        return;
    }
    if (meaning == KeyMeaning::Pause) {
        viewer_.paused = true;
        run_.hold(true, clock_.realSeconds());
        screen_.showPaused(true);
        // The pages as they stand, which the drawing may have changed since
        // the window was last painted: where the viewer's steps start from.
        if (screen_.makingOf()) shown_.stale = true;
        return;
    }
    ++viewer_.keys;
}

void WindowFrontend::operation(const DisplayOperation& operation) {
    record_.operation(operation);
    if (!stepping()) return;
    if (--viewer_.stepsWanted > 0) return;
    screen_.showStep(stepName(record_), nullptr);
    shown_.stale = true;
    holdWhilePaused();
}

void WindowFrontend::switchView() {
    screen_.showMakingOf(screen_.makingOf() ? nullptr : &record_);
    record_.keepHistory(screen_.makingOf(), sampler_.lastPicture());
    viewer_.stepsBack = 0;
    viewer_.stepMoved = false;
    shown_.stale = true;
}

void WindowFrontend::stepForward() {
    if (viewer_.stepsBack > 0) {
        --viewer_.stepsBack;
        viewer_.stepMoved = true;
        return;
    }
    viewer_.stepsWanted = 1;
}

void WindowFrontend::stepBack() {
    if (record_.operationCount() - viewer_.stepsBack <= record_.earliestMoment()) return;
    ++viewer_.stepsBack;
    viewer_.stepMoved = true;
}

void WindowFrontend::showStepBack() {
    viewer_.stepMoved = false;
    shown_.stale = true;
    if (viewer_.stepsBack == 0) {
        screen_.showStep(stepName(record_), nullptr);
        return;
    }
    if (!replayed_) replayed_ = std::make_unique<DrawnMoment>();
    record_.replayMoment(record_.operationCount() - viewer_.stepsBack, *replayed_);
    screen_.showStep(stepName(replayed_->record), replayed_.get());
}

void WindowFrontend::saveScreenshot() {
    auto taken = [](const std::string& name) {
        std::error_code error;
        return std::filesystem::exists(name, error);
    };
    std::string name = screenshotName(std::chrono::system_clock::now(), taken);
    try {
        writePng(name, screen_.shownPicture());
        std::cerr << "codedemo: screenshot saved to " << name << "\n";
    } catch (const OutputFailure& failure) {
        // A screenshot that fails must not stop the demo; it is reported
        // as any output is.
        std::cerr << "codedemo: " << cannotWrite(failure) << "\n";
    }
}

bool WindowFrontend::showForWait(double t, double end) {
    if (end - t < kShowGuard) return false;
    // The display stands still for the whole wait, so a picture the run
    // will record at a refresh inside it is shown now, in the same wake-up
    // as the drawing: sleeping to the refresh only to show it would cost
    // the processor a second wake-up per frame.
    const std::uint64_t generation = display_.generation();
    if (generation != shown_.generation && refreshWithin(t, end)) {
        display_.visiblePicture(screen_.nextPicture());
        screen_.showNext();
        shown_.generation = generation;
        // Whatever the run recorded before is older than this picture.
        shown_.count = sampler_.pictureCount();
        shown_.stale = false;
        shown_.at = clock_.realSeconds();
        return true;
    }
    // A recorded picture not shown yet, or a window to paint again: at
    // once, as nothing else happens in a wait.
    if (sampler_.pictureCount() == shown_.count && !shown_.stale) return false;
    show();
    return true;
}

void WindowFrontend::showIfDue() {
    if (sampler_.pictureCount() == shown_.count && !shown_.stale) return;
    if (clock_.realSeconds() - shown_.at < kShowInterval) return;
    show();
}

void WindowFrontend::show() {
    if (sampler_.pictureCount() != shown_.count) {
        screen_.show(sampler_.lastPicture());
        shown_.count = sampler_.pictureCount();
        // Which state of the display the sampler's picture came from is
        // not known here: the next wait shows the display afresh.
        shown_.generation = kNoGeneration;
    } else {
        screen_.redraw();
    }
    shown_.stale = false;
    shown_.at = clock_.realSeconds();
}

}  // namespace codedemo
