// The window frontend: an SDL2 window that shows the display's pictures,
// the real time of day as the clock, and the keyboard as the key queue.
// Waits sleep rather than spin, and the window stays responsive throughout.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "frontends/window/window_clock.h"
#include "frontends/window/window_screen.h"
#include "machine/display.h"
#include "machine/frontend.h"
#include "machine/picture_sampler.h"

union SDL_Event;
struct SDL_KeyboardEvent;

namespace codedemo {

// The name of a screenshot taken at `when` (local time):
// codedemo-YYYYMMDD-HHMMSS.png, or with -2, -3, ... when `taken` says the
// name is in use.
std::string screenshotName(std::chrono::system_clock::time_point when,
                           const std::function<bool(const std::string&)>& taken);

class WindowFrontend : public Frontend {
  public:
    // Opens the window on `system`, which outlives it; throws
    // std::runtime_error with a one-line message when no window can be
    // opened.
    WindowFrontend(const WindowSystem& system, const WindowOptions& options, const Display& display,
                   PictureSampler& sampler);

    double now() override;
    double startTimeOfDay() const override { return clock_.startTimeOfDay(); }
    void workDone() override;
    void waitUntil(double t) override;
    bool takeKey() override;
    bool waitForKey() override;

  private:
    double advance();
    double tick();
    void busyTick();
    void service(bool mayPresent);
    void pumpEvents();
    void checkOpen() const;
    void handle(const SDL_Event& event);
    void handleKey(const SDL_KeyboardEvent& key);
    void stayPaused();
    void nap(double seconds);
    // Shows what is due in a wait from t to end; true when it did.
    bool presentForWait(double t, double end);
    void presentIfDue();
    void present();
    void saveScreenshot();

    static constexpr std::uint64_t kNoGeneration = ~std::uint64_t{0};

    const Display& display_;
    PictureSampler& sampler_;
    WindowScreen screen_;
    RealClock clock_;
    InputSleeper sleeper_;
    double workCost_ = 0;
    double workDue_ = 0;

    double lastNow_ = 0;
    double lastService_ = -1;
    double lastPresent_ = -1;
    // What the window shows: the sampler's picture number shownCount_, or
    // the display as it stood at shownGeneration_ (kNoGeneration: not
    // known).
    int shownCount_ = -1;
    std::uint64_t shownGeneration_ = kNoGeneration;

    bool redraw_ = true;
    bool quit_ = false;
    bool paused_ = false;
    std::int64_t pendingKeys_ = 0;
    unsigned busyCalls_ = 0;
};

}  // namespace codedemo
