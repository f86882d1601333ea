// The browser frontend: the page's clock as the demo's real time, the
// viewer's keys, clicks and touches as the key queue, and the pictures on
// the page's canvas. Waits give the processor back to the browser.
//
// A run is a function of its seed, its start time of day and its key
// presses, so any moment of it is reached by running it again: up to its
// start moment a run jumps on a virtual clock and takes the planned keys
// when they fall due, as the headless frontend does, and from there it goes
// on in real time. A seek, a link to a moment and a replay are all such a
// run.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "frontends/browser/web_page.h"
#include "machine/display.h"
#include "machine/frontend.h"
#include "machine/picture_sampler.h"

namespace codedemo {

struct RunPlan {
    double startTimeOfDay = 0;     // seconds since midnight
    std::vector<double> keyTimes;  // key presses before startAt, ascending
    double startAt = 0;            // where real time takes over
    bool paused = false;           // ... held from there, as by the timeline
};

// Thrown out of a run when the viewer asks for another moment of it: the run
// under way is over, and `plan` reaches that moment.
struct RunRestart {
    RunPlan plan;
};

class BrowserFrontend : public Frontend {
  public:
    // The run starts now; what the viewer did before is not the demo's.
    BrowserFrontend(WebPage& page, const Display& display, PictureSampler& sampler, RunPlan plan);

    double now() override;
    double startTimeOfDay() const override { return plan_.startTimeOfDay; }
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
    bool live() const { return handedOver_; }
    // Until the viewer's next act; the timeline's Seek and Toggle, any key
    // press, click or tap matter after the end (a change of sight does not).
    PageEvent waitForViewer();
    // The run again, from moment t: the same start and the keys pressed
    // before t.
    RunPlan planAt(double t, bool paused) const;

  private:
    bool isVirtual() const { return !handedOver_; }
    bool held() const { return userPaused_ || hidden_; }
    void handOver();
    double advance();
    double clockAt(double ms) const;
    void takeEvents();
    void hold(bool userPaused, bool hidden, double at);
    void jumpTo(double t);
    void updateKeyMayWait();

    WebPage& page_;
    const Display& display_;
    PictureSampler& sampler_;
    RunPlan plan_;
    std::size_t nextPlannedKey_ = 0;
    bool handedOver_ = false;
    // Real time: the demo's clock was baseT_ at page time baseMs_, and has
    // moved with the page's since unless held.
    double baseT_ = 0;
    double baseMs_ = 0;
    bool userPaused_ = false;
    bool hidden_ = false;
    double lastMs_ = 0;  // the page clock at the last reading
    double lastNow_ = 0;
    std::deque<double> arrivals_;  // keys not yet taken, at their demo times
    std::vector<double> taken_;
    int shownPicture_ = -1;  // none yet: the canvas has another run's
    std::uint64_t generationAtRefresh_ = ~std::uint64_t{0};
};

}  // namespace codedemo
