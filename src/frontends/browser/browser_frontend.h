// The browser frontend: the page's clock as the demo's real time, the
// viewer's keys, clicks and touches as the key queue, and the pictures on
// the page's canvas. Waits give the processor back to the browser.
//
// A seek, a link to a moment and a replay are all a run begun at a moment
// (machine/run_start.h): up to it the run jumps on a virtual clock and takes
// the planned keys when they fall due, as the headless frontend does, and
// from there it goes on in the page's real time.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "frontends/browser/web_page.h"
#include "machine/display.h"
#include "machine/display_operation.h"
#include "machine/drawing_record.h"
#include "machine/frontend.h"
#include "machine/picture_sampler.h"
#include "machine/run_start.h"

namespace codedemo {

// Thrown out of a run that made the operation its start stops at.
struct OperationReached {};

// Thrown out of a run when the viewer asks for another moment of it: the run
// under way is over, and `start` reaches that moment (held there when
// `paused`, as by the timeline).
struct RunRestart {
    RunStart start;
    bool paused = false;
};

// Each display operation is counted and goes to the run's drawing record;
// paused in the making-of view, a step forwards or back is a run again up
// to the operation after or before the one reached.
class BrowserFrontend : public Frontend, public OperationObserver {
  public:
    // The run starts now; what the viewer did before is not the demo's.
    BrowserFrontend(WebPage& page, const Display& display, PictureSampler& sampler, RunStart start,
                    bool paused = false, DrawingRecord* record = nullptr);

    double now() override;
    double startTimeOfDay() const override { return run_.start().timeOfDay.value_or(0); }
    void workDone() override {}
    void operation(const DisplayOperation& operation) override;
    void waitUntil(double t) override;
    bool takeKey() override;
    bool waitForKey() override;

    // Puts the latest picture on the canvas unless it is there already.
    void present();
    // The key presses the run has taken so far, at their demo times: with
    // the seed and the start time of day, all it takes to run it again.
    const std::vector<double>& keysTaken() const { return taken_; }
    // From the start moment on: the viewer is watching.
    bool live() const { return !run_.replaying(); }
    // Until the viewer's next act; the timeline's Seek and Toggle, any key
    // press, click or tap matter after the end (a change of sight does not).
    PageEvent waitForViewer();
    // The run again, from moment t: the same seed and time of day, and the
    // keys pressed before t.
    RunRestart restartAt(double t, bool paused) const;
    // Once the run stopped at its start's operation (OperationReached):
    // shows it, held, and waits for what the viewer wants next.
    RunRestart heldAtOperation();

  private:
    bool isVirtual() const { return run_.replaying(); }
    bool held() const { return userPaused_ || hidden_; }
    void handOver();
    double advance();
    void takeEvents();
    void hold(bool userPaused, bool hidden, double at);
    void updateKeyMayWait();
    // A change of view or speed while the clock stands still (held at an
    // operation, or after the end): nothing to rebase.
    void takeSetting(const PageEvent& event);
    // The same run again, stopping at the operation after this one, or at
    // the one before.
    RunRestart planStep(bool forwards) const;

    WebPage& page_;
    const Display& display_;
    PictureSampler& sampler_;
    DrawingRecord* record_;
    // The demo's time, on the page's clock (its milliseconds) from the start
    // moment on.
    RunClock run_;
    bool pausedAtStart_;
    std::uint64_t operations_ = 0;  // made so far
    std::string lastOperation_;     // named, when stopped at it
    bool userPaused_ = false;
    bool hidden_ = false;
    double lastMs_ = 0;            // the page clock at the last reading
    std::deque<double> arrivals_;  // keys not yet taken, at their demo times
    std::vector<double> taken_;
    int shownPicture_ = -1;  // none yet: the canvas has another run's
    std::uint64_t generationAtRefresh_ = ~std::uint64_t{0};
};

}  // namespace codedemo
