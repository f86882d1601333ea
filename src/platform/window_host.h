// The window frontend: an SDL2 window that shows the display's pictures,
// the real time of day as the clock, and the keyboard as the key queue.
// Waits sleep rather than spin, and the window stays responsive throughout.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/display.h"
#include "platform/host.h"
#include "platform/picture_sampler.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;
struct SDL_KeyboardEvent;

namespace codedemo {

struct WindowOptions {
    bool fullscreen = false;
    // Window size in multiples of 320x240 (320x200 with square pixels);
    // 0 picks about three times the original size, as far as the desktop
    // allows.
    int scale = 0;
    // Show the pixels square instead of at the 4:3 shape of the period's
    // monitors.
    bool squarePixels = false;
    // Each drawing, copying, clearing or printing call takes this much
    // longer, as on a slower machine.
    double workCostSeconds = 0.0;
};

// Where the picture goes inside an output of the given size: integer
// multiples of the shape when one fits, otherwise the largest fit; centred,
// with black bars around it.
struct PictureRect {
    int x = 0, y = 0, w = 0, h = 0;
};
PictureRect placePicture(int outputWidth, int outputHeight, bool squarePixels);

// The name of a screenshot taken at `when` (local time):
// codedemo-YYYYMMDD-HHMMSS.png, or with -2, -3, ... when `taken` says the
// name is in use.
std::string screenshotName(std::chrono::system_clock::time_point when,
                           const std::function<bool(const std::string&)>& taken);

class WindowHost : public Host {
  public:
    // Opens the window; throws std::runtime_error with a one-line message
    // when no window can be opened.
    WindowHost(const WindowOptions& options, const Display& display, PictureSampler& sampler);
    ~WindowHost() override;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    double now() override;
    double startTimeOfDay() const override { return startTimeOfDay_; }
    void workDone() override;
    void waitUntil(double t) override;
    bool takeKey() override;
    bool waitForKey() override;

    // An interrupt flag set by a signal handler: once it is non-zero the
    // next call ends the run with that status.
    void watchInterrupt(const volatile std::sig_atomic_t* flag) { interrupt_ = flag; }

  private:
    using Clock = std::chrono::steady_clock;

    double realSeconds() const;
    double advance();
    double tick();
    void busyTick();
    void service(bool mayPresent);
    void checkOpen() const;
    void checkInterrupt() const;
    void handle(const SDL_Event& event);
    void handleKey(const SDL_KeyboardEvent& key);
    void stayPaused();
    void presentIfDue();
    void present();
    void setFullscreen(bool on);
    void saveScreenshot();
    void sleepSeconds(double seconds);
    void closeWindow();

    const Display& display_;
    PictureSampler& sampler_;
    bool squarePixels_ = false;
    bool fullscreen_ = false;
    double workCost_ = 0;
    double workDue_ = 0;

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;

    Clock::time_point start_;
    double startTimeOfDay_ = 0;
    double pausedSeconds_ = 0;
    double pauseBegan_ = 0;
    double lastNow_ = 0;
    double lastService_ = -1;
    double lastPresent_ = -1;
    std::uint64_t generationAtRefresh_ = ~std::uint64_t{0};

    int texturePicture_ = -1;
    int presentedPicture_ = -1;
    bool redraw_ = true;
    bool quit_ = false;
    bool paused_ = false;
    std::int64_t pendingKeys_ = 0;
    unsigned busyCalls_ = 0;
    const volatile std::sig_atomic_t* interrupt_ = nullptr;
};

}  // namespace codedemo
