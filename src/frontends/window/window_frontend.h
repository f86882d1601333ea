// The window frontend: a run shown in the SDL2 window, with real time as
// the clock and the keyboard as the key queue. Waits sleep rather than
// spin, and the window stays responsive throughout.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "frontends/window/window_clock.h"
#include "frontends/window/window_screen.h"
#include "machine/display.h"
#include "machine/display_operation.h"
#include "machine/drawing_record.h"
#include "machine/frontend.h"
#include "machine/picture_sampler.h"
#include "machine/run_start.h"

union SDL_Event;
struct SDL_KeyboardEvent;

namespace codedemo {

// The name of a screenshot taken at `when` (local time):
// codedemo-YYYYMMDD-HHMMSS.png, or with -2, -3, ... when `taken` says the
// name is in use.
std::string screenshotName(std::chrono::system_clock::time_point when,
                           const std::function<bool(const std::string&)>& taken);

// The loop, in one vocabulary. The demo reads the time (now), works
// (drawing calls and key polls) and waits. Every call *reads the clock*:
// the demo's time moves on, and the sampler records the refreshes passed.
// While the demo works the window is *attended* every few milliseconds:
// its events are taken in, and a picture is shown when one is due. A wait
// attends to it at once, *shows* what the run records by the wait's end,
// and *sleeps* to the end or until the viewer does something. Before the
// first moment shown the run is *replayed*: the clock is virtual, work and
// waits only move it, and nothing is attended or shown; at that moment it
// is *handed over* to real time.
//
// The state: the clock, with the work not yet paid for in real time; what
// the window shows; what the viewer did that the demo has not taken yet.
//
// The services tell it each display operation, which goes to the run's
// drawing record, which keeps the run's recent drawing while the making-of
// view is shown; a viewer paused in the view steps through it: a step
// forwards lets the demo run to its next operation (a wait on the way ends
// at once, its time jumped), a step back shows the moment after the
// operation before, across pictures, made again from the record; forwards
// again goes back through those moments to the run as it stands.
class WindowFrontend : public Frontend, public OperationObserver {
  public:
    // A run in `screen`, which outlives it (and may show several runs);
    // `record` is watching `display`.
    WindowFrontend(WindowScreen& screen, const WindowOptions& options, const Display& display,
                   PictureSampler& sampler, DrawingRecord& record, const RunStart& start = {});

    double now() override;
    double startTimeOfDay() const override { return clock_.startTimeOfDay(); }
    void workDone() override;
    void waitUntil(double t) override;
    bool takeKey() override;
    bool waitForKey() override;
    void operation(const DisplayOperation& operation) override;

    // The viewer closed the window: no run is to follow.
    bool closed() const { return viewer_.closed; }

  private:
    double readClock();
    bool replaying() const { return run_.replaying(); }
    // Real time from the first moment shown, whose picture is shown at once.
    void handOver();
    void duringWork();
    void attend(bool mayShow);
    void takeEvents();
    void take(const SDL_Event& event);
    void takeKeyEvent(const SDL_KeyboardEvent& key);
    void holdWhilePaused();
    void sleep(double seconds);
    // Shows what is due in a wait from t to end; true when it did.
    bool showForWait(double t, double end);
    void showIfDue();
    void show();
    void saveScreenshot();
    void switchView();
    // The viewer's steps while paused in the making-of view.
    bool stepping() const { return viewer_.paused && viewer_.stepsWanted > 0; }
    void stepForward();
    void stepBack();
    void showStepBack();

    static constexpr std::uint64_t kNoGeneration = ~std::uint64_t{0};

    const Display& display_;
    PictureSampler& sampler_;
    DrawingRecord& record_;
    WindowScreen& screen_;
    InputSleeper sleeper_;

    RealClock clock_;
    // The demo's time: replayed up to the first moment shown, then real.
    RunClock run_;
    double workCost_ = 0;
    // Up to when the work done is paid for in real time.
    double workPaidTo_ = 0;
    unsigned workCalls_ = 0;
    // Real seconds at which the window was last attended to.
    double attendedAt_ = 0;

    // What the window shows: the sampler's picture number `count`, or the
    // display as it stood at `generation` (kNoGeneration: not known);
    // shown at real second `at`; `stale` when the window needs painting
    // again.
    struct Shown {
        int count = -1;
        std::uint64_t generation = kNoGeneration;
        double at = -1;
        bool stale = false;
    } shown_;

    struct Viewer {
        std::int64_t keys = 0;  // pressed, not taken yet
        bool paused = false;
        bool closed = false;
        // Operations to run to before holding again (a step forwards).
        int stepsWanted = 0;
        // How many of the run's operations are stepped back over, and
        // whether that changed since the window was told.
        std::uint64_t stepsBack = 0;
        bool stepMoved = false;
    } viewer_;
    // The moment a step back shows, made again.
    std::unique_ptr<DrawnMoment> replayed_;
};

}  // namespace codedemo
