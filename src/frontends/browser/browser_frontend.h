// The browser frontend: the page's clock as the demo's real time, the
// viewer's keys, clicks and touches as the key queue, and the pictures on
// the page's canvas. Waits give the processor back to the browser.
#pragma once

#include <cstdint>

#include "frontends/browser/web_page.h"
#include "machine/display.h"
#include "machine/frontend.h"
#include "machine/picture_sampler.h"

namespace codedemo {

class BrowserFrontend : public Frontend {
  public:
    // The run starts now; what the viewer did before is not the demo's.
    BrowserFrontend(WebPage& page, const Display& display, PictureSampler& sampler);

    double now() override;
    double startTimeOfDay() const override { return startTimeOfDay_; }
    void workDone() override {}
    void waitUntil(double t) override;
    bool takeKey() override;
    bool waitForKey() override;

    // Puts the latest picture on the canvas unless it is there already.
    void present();

  private:
    double advance();
    void takeEvents();

    WebPage& page_;
    const Display& display_;
    PictureSampler& sampler_;
    double startMs_ = 0;
    double startTimeOfDay_ = 0;
    double pausedMs_ = 0;  // time spent paused, up to the last pause's end
    double pauseBeganMs_ = 0;
    bool paused_ = false;
    double lastMs_ = 0;  // the page clock at the last reading
    double lastNow_ = 0;
    long pendingKeys_ = 0;
    int shownPicture_ = 0;
    std::uint64_t generationAtRefresh_ = ~std::uint64_t{0};
};

}  // namespace codedemo
