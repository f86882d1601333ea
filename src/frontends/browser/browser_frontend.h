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
#include <vector>

#include "frontends/browser/web_page.h"
#include "machine/display.h"
#include "machine/frontend.h"
#include "machine/picture_sampler.h"
#include "machine/run_start.h"

namespace codedemo {

// Thrown out of a run when the viewer asks for another moment of it: the run
// under way is over, and `start` reaches that moment (held there when
// `paused`, as by the timeline).
struct RunRestart {
    RunStart start;
    bool paused = false;
};

class BrowserFrontend : public Frontend {
  public:
    // The run starts now; what the viewer did before is not the demo's.
    BrowserFrontend(WebPage& page, const Display& display, PictureSampler& sampler, RunStart start,
                    bool paused = false);

    double now() override;
    double startTimeOfDay() const override { return run_.start().timeOfDay.value_or(0); }
    void workDone() override {}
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

  private:
    bool isVirtual() const { return run_.replaying(); }
    bool held() const { return userPaused_ || hidden_; }
    void handOver();
    double advance();
    void takeEvents();
    void hold(bool userPaused, bool hidden, double at);
    void updateKeyMayWait();

    WebPage& page_;
    const Display& display_;
    PictureSampler& sampler_;
    // The demo's time, on the page's clock (its milliseconds) from the start
    // moment on.
    RunClock run_;
    bool pausedAtStart_;
    bool userPaused_ = false;
    bool hidden_ = false;
    double lastMs_ = 0;            // the page clock at the last reading
    std::deque<double> arrivals_;  // keys not yet taken, at their demo times
    std::vector<double> taken_;
    int shownPicture_ = -1;  // none yet: the canvas has another run's
    std::uint64_t generationAtRefresh_ = ~std::uint64_t{0};
};

}  // namespace codedemo
