#include "frontends/window/window_frontend.h"

#include <SDL.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <limits>
#include <string>

#include "frontends/window/window_keys.h"
#include "machine/fault.h"
#include "outputs/png_writer.h"

namespace codedemo {

namespace {

// Events are looked at and the picture presented at most this often while
// the program is busy drawing: often enough to feel immediate, rarely
// enough that the opening's 128,000 polls and pixels are not slowed by it.
constexpr double kServiceInterval = 0.005;
// Drawing calls and key polls between two looks at the clock.
constexpr unsigned kBusyCallsPerLook = 16;
// No present is started this close to the end of a wait, so that drawing
// the window never makes a wait late.
constexpr double kPresentGuard = 0.004;
// About one monitor refresh: pictures that come faster are shown as they
// come, but never more than once per refresh.
constexpr double kPresentInterval = 0.012;
// Until the viewer does something.
constexpr double kForever = std::numeric_limits<double>::infinity();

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

WindowFrontend::WindowFrontend(const WindowSystem& system, const WindowOptions& options,
                               const Display& display, PictureSampler& sampler)
    : display_(display),
      sampler_(sampler),
      screen_(system, options),
      workCost_(options.workCostSeconds) {
    tightenTimerSlack();
    // The screen opened black: the sampler's picture before its first.
    shownCount_ = sampler_.pictureCount();
    redraw_ = false;
    // The run starts once the window is there and shown: opening it is no
    // part of the demo's time.
    clock_.start();
    lastPresent_ = -1;
    lastService_ = 0;
    // Drawing takes real time here; the waits and key polls keep the window
    // answering, so the drawing calls themselves need not reach the frontend
    // unless each is to cost more.
    countsWork_ = workCost_ > 0;
}

double WindowFrontend::advance() {
    double t = clock_.seconds();
    if (t > lastNow_) {
        const int before = sampler_.pictureCount();
        sampler_.observe(lastNow_, t);
        // A picture shown ahead of its refresh is not shown again when the
        // run records it.
        if (sampler_.pictureCount() != before && display_.generation() == shownGeneration_)
            shownCount_ = sampler_.pictureCount();
        lastNow_ = t;
    }
    return lastNow_;
}

double WindowFrontend::tick() {
    checkInterrupt();
    double t = advance();
    if (clock_.realSeconds() - lastService_ >= kServiceInterval) {
        service(true);
        t = advance();
    }
    return t;
}

void WindowFrontend::busyTick() {
    // The opening sets 64,000 pixels and polls the keyboard after each: even
    // a clock reading per call would double its time. Every few calls is
    // still within microseconds.
    if (++busyCalls_ % kBusyCallsPerLook == 0)
        tick();
    else
        checkInterrupt();
}

double WindowFrontend::now() {
    // A plain reading: it is also taken after the run has ended, to date
    // the end, so it neither pumps events nor raises the end itself.
    return advance();
}

void WindowFrontend::workDone() {
    // The cost is paid in real time, so that the viewer sees the countup as
    // a slow machine showed it; short debts are gathered into one sleep.
    double t = advance();
    workDue_ = std::max(workDue_, t) + workCost_;
    if (workDue_ - t >= kLongestNap)
        waitUntil(workDue_);
    else
        busyTick();
}

bool WindowFrontend::takeKey() {
    busyTick();
    if (pendingKeys_ == 0) return false;
    --pendingKeys_;
    return true;
}

bool WindowFrontend::waitForKey() {
    for (;;) {
        const double t = advance();
        service(false);
        if (pendingKeys_ > 0) {
            --pendingKeys_;
            return true;
        }
        // Showing talks to the window system, which may bring events in
        // unseen by the sleep's watch: they are looked at first.
        if (presentForWait(t, kForever)) continue;
        nap(kForever);
    }
}

void WindowFrontend::waitUntil(double target) {
    checkInterrupt();
    for (;;) {
        double t = advance();
        if (t >= target) return;
        // Events first: a pause or the window's closing comes before all.
        service(false);
        t = advance();
        if (t >= target) return;
        if (presentForWait(t, target)) continue;
        // One sleep to the end: what the viewer does wakes it sooner.
        nap(target - t);
    }
}

void WindowFrontend::nap(double seconds) {
    const int fd = screen_.eventFd();
    HeldSignals held;
    checkInterrupt();
    sleeper_.sleep(napLength(seconds, fd >= 0), fd, held.before());
}

void WindowFrontend::service(bool mayPresent) {
    lastService_ = clock_.realSeconds();
    pumpEvents();
    if (paused_) stayPaused();
    if (mayPresent) presentIfDue();
}

void WindowFrontend::pumpEvents() {
    // Handling an event can make SDL talk to the window system, which may
    // bring more events in unseen by a sleep's watch: look again until a
    // round finds none.
    SDL_Event event;
    bool handled = true;
    while (handled) {
        handled = false;
        while (SDL_PollEvent(&event)) {
            handle(event);
            handled = true;
        }
    }
    checkOpen();
}

void WindowFrontend::checkOpen() const {
    if (quit_) throw ProgramEnd{0};
    checkInterrupt();
}

void WindowFrontend::stayPaused() {
    // The picture stays and the clock stands still; the window keeps
    // answering (redraws, full screen, screenshots, closing), asleep until
    // the viewer does something.
    while (paused_) {
        if (redraw_)
            present();
        else
            nap(kForever);
        pumpEvents();
    }
    lastService_ = clock_.realSeconds();
}

void WindowFrontend::handle(const SDL_Event& event) {
    if (event.type == SDL_KEYDOWN) {
        handleKey(event.key);
        return;
    }
    switch (windowRequest(event)) {
        case WindowRequest::Close:
            quit_ = true;
            break;
        case WindowRequest::Redraw:
            redraw_ = true;
            break;
        case WindowRequest::Nothing:
            break;
    }
}

void WindowFrontend::handleKey(const SDL_KeyboardEvent& key) {
    const KeyMeaning meaning = keyMeaning(key);
    switch (meaning) {
        case KeyMeaning::Nothing:
            return;
        case KeyMeaning::ToggleFullscreen:
            screen_.setFullscreen(!screen_.fullscreen());
            redraw_ = true;
            return;
        case KeyMeaning::Screenshot:
            saveScreenshot();
            return;
        case KeyMeaning::Pause:
        case KeyMeaning::Key:
            break;
    }
    if (paused_) {
        // The key that ends a pause is the pause's own: not the demo's.
        paused_ = false;
        clock_.resume();
        screen_.showPaused(false);
        return;
    }
    if (meaning == KeyMeaning::Pause) {
        paused_ = true;
        clock_.pause();
        screen_.showPaused(true);
        return;
    }
    ++pendingKeys_;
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
    } catch (const std::exception& e) {
        // A screenshot that fails must not stop the demo; it is reported
        // as any output is.
        std::cerr << "codedemo: " << e.what() << "\n";
    }
}

bool WindowFrontend::presentForWait(double t, double end) {
    // No present so close to the end that drawing the window could make
    // the wait late.
    if (end - t < kPresentGuard) return false;
    // The display stands still for the whole wait, so a picture the run
    // will record at a refresh inside it is shown now, in the same wake-up
    // as the drawing: sleeping to the refresh only to show it would cost
    // the processor a second wake-up per frame.
    const std::uint64_t generation = display_.generation();
    if (generation != shownGeneration_ && refreshWithin(t, end)) {
        display_.visiblePicture(screen_.nextPicture());
        screen_.showNext();
        shownGeneration_ = generation;
        // Whatever the run recorded before is older than this picture.
        shownCount_ = sampler_.pictureCount();
        redraw_ = false;
        lastPresent_ = clock_.realSeconds();
        return true;
    }
    // A recorded picture not shown yet, or a window to draw again: at
    // once, as nothing else happens in a wait.
    if (sampler_.pictureCount() == shownCount_ && !redraw_) return false;
    present();
    return true;
}

void WindowFrontend::presentIfDue() {
    if (sampler_.pictureCount() == shownCount_ && !redraw_) return;
    if (clock_.realSeconds() - lastPresent_ < kPresentInterval) return;
    present();
}

void WindowFrontend::present() {
    if (sampler_.pictureCount() != shownCount_) {
        screen_.show(sampler_.lastPicture());
        shownCount_ = sampler_.pictureCount();
        // Which state of the display the sampler's picture came from is
        // not known here: the next wait shows the display afresh.
        shownGeneration_ = kNoGeneration;
    } else {
        screen_.redraw();
    }
    redraw_ = false;
    lastPresent_ = clock_.realSeconds();
}

}  // namespace codedemo
