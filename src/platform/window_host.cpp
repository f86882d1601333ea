#include "platform/window_host.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "platform/fault.h"
#include "platform/output_file.h"
#include "platform/png_writer.h"

namespace codedemo {

namespace {

// Events are looked at and the picture presented at most this often while
// the program is busy drawing: often enough to feel immediate, rarely
// enough that the opening's 128,000 polls and pixels are not slowed by it.
constexpr double kServiceInterval = 0.005;
// Drawing calls and key polls between two looks at the clock.
constexpr unsigned kBusyCallsPerLook = 16;
// Longest sleep inside a wait: closing the window or an interrupt is
// noticed within it.
constexpr double kLongestNap = 0.010;
// A wait sleeps until this long before its instant and spins the rest:
// with the timer slack taken down (below) a sleep ends within some tens of
// microseconds of its time, and spinning costs the processor.
constexpr double kSpinMargin = 0.00015;
// No present is started this close to the end of a wait, so that drawing
// the window never makes a wait late.
constexpr double kPresentGuard = 0.004;
// About one monitor refresh: pictures that come faster are shown as they
// come, but never more than once per refresh.
constexpr double kPresentInterval = 0.012;

constexpr int kDefaultScale = 3;

constexpr const char* kTitle = "codedemo";
constexpr const char* kPausedTitle = "codedemo (paused)";

int shapeHeight(bool squarePixels) {
    return squarePixels ? kScreenHeight : kScreenWidth * 3 / 4;
}

bool isModifierAlone(const SDL_Keysym& key) {
    switch (key.scancode) {
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT:
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
        case SDL_SCANCODE_LGUI:
        case SDL_SCANCODE_RGUI:
        case SDL_SCANCODE_CAPSLOCK:
        case SDL_SCANCODE_NUMLOCKCLEAR:
        case SDL_SCANCODE_SCROLLLOCK:
        case SDL_SCANCODE_MODE:
            return true;
        default:
            break;
    }
    switch (key.sym) {
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
        case SDLK_LCTRL:
        case SDLK_RCTRL:
        case SDLK_LALT:
        case SDLK_RALT:
        case SDLK_LGUI:
        case SDLK_RGUI:
        case SDLK_CAPSLOCK:
        case SDLK_NUMLOCKCLEAR:
        case SDLK_SCROLLLOCK:
        case SDLK_MODE:
            return true;
        default:
            return false;
    }
}

bool isFullscreenToggle(const SDL_Keysym& key) {
    if (key.sym == SDLK_F11) return true;
    return (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT) != 0;
}

[[noreturn]] void cannotOpen(const char* what) {
    throw std::runtime_error(std::string("cannot open a window (") + what +
                             "); use --headless to render without one");
}

// Seconds since local midnight, with the fraction of the current second.
double localTimeOfDay(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    std::time_t seconds = system_clock::to_time_t(when);
    double fraction = duration<double>(when - system_clock::from_time_t(seconds)).count();
    if (fraction < 0) {
        --seconds;
        fraction += 1.0;
    }
    std::tm local{};
    localtime_r(&seconds, &local);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + std::min(local.tm_sec, 59) + fraction;
}

int defaultScale(bool squarePixels) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return kDefaultScale;
    int fits = std::min(usable.w / kScreenWidth, usable.h / shapeHeight(squarePixels));
    return std::clamp(fits, 1, kDefaultScale);
}

}  // namespace

PictureRect placePicture(int outputWidth, int outputHeight, bool squarePixels) {
    const int shapeW = kScreenWidth;
    const int shapeH = shapeHeight(squarePixels);
    if (outputWidth <= 0 || outputHeight <= 0) return {};
    int w = 0;
    int h = 0;
    int n = std::min(outputWidth / shapeW, outputHeight / shapeH);
    if (n >= 1) {
        w = shapeW * n;
        h = shapeH * n;
    } else {
        double s = std::min(double(outputWidth) / shapeW, double(outputHeight) / shapeH);
        w = std::clamp(int(std::lround(shapeW * s)), 1, outputWidth);
        h = std::clamp(int(std::lround(shapeH * s)), 1, outputHeight);
    }
    return {(outputWidth - w) / 2, (outputHeight - h) / 2, w, h};
}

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

WindowHost::WindowHost(const WindowOptions& options, const Display& display,
                       PictureSampler& sampler)
    : display_(display),
      sampler_(sampler),
      squarePixels_(options.squarePixels),
      fullscreen_(options.fullscreen),
      workCost_(options.workCostSeconds) {
    // The program's own handlers turn SIGINT and SIGTERM into its exit
    // statuses; SDL must not swallow them into a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // Scaling a 320x200 picture is cheap on the processor and keeps the
    // program small; SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION in
    // the environment still win.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    // Without this SDL probes OpenGL for the window's framebuffer, and under
    // a software OpenGL that costs tens of megabytes and a thread per core.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
#ifdef __linux__
    // Sleeps may otherwise end up to 50 microseconds late, a third of the
    // spin that finishes each wait.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) cannotOpen(SDL_GetError());

    const int scale = options.scale > 0 ? options.scale : defaultScale(squarePixels_);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kScreenWidth * scale, shapeHeight(squarePixels_) * scale, flags);
    if (window_ != nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ != nullptr)
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                     kScreenWidth, kScreenHeight);
    if (texture_ == nullptr) {
        std::string reason = SDL_GetError();
        closeWindow();
        cannotOpen(reason.c_str());
    }
    SDL_SetWindowMinimumSize(window_, kScreenWidth / 4, kScreenHeight / 4);
    // Keys are all the demo reads; composed text would only cost.
    SDL_StopTextInput();
    SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);

    present();
    // The run starts once the window is there and shown: opening it is no
    // part of the demo's time.
    start_ = Clock::now();
    startTimeOfDay_ = localTimeOfDay(std::chrono::system_clock::now());
    lastPresent_ = -1;
    lastService_ = 0;
    // Drawing takes real time here; the waits and key polls keep the window
    // answering, so the drawing calls themselves need not reach the host
    // unless each is to cost more.
    countsWork_ = workCost_ > 0;
}

WindowHost::~WindowHost() {
    closeWindow();
}

void WindowHost::closeWindow() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

double WindowHost::realSeconds() const {
    return std::chrono::duration<double>(Clock::now() - start_).count();
}

double WindowHost::advance() {
    double t = realSeconds() - pausedSeconds_;
    if (t > lastNow_) {
        sampler_.observe(lastNow_, t);
        lastNow_ = t;
    }
    return lastNow_;
}

double WindowHost::tick() {
    checkInterrupt();
    double t = advance();
    if (t + pausedSeconds_ - lastService_ >= kServiceInterval) {
        service(true);
        t = advance();
    }
    return t;
}

void WindowHost::busyTick() {
    // The opening sets 64,000 pixels and polls the keyboard after each: even
    // a clock reading per call would double its time. Every few calls is
    // still within microseconds.
    if (++busyCalls_ % kBusyCallsPerLook == 0)
        tick();
    else
        checkInterrupt();
}

double WindowHost::now() {
    // A plain reading: it is also taken after the run has ended, to date
    // the end, so it neither pumps events nor raises the end itself.
    return advance();
}

void WindowHost::workDone() {
    // The cost is paid in real time, so that the viewer sees the countup as
    // a slow machine showed it; short debts are gathered into one sleep.
    double t = advance();
    workDue_ = std::max(workDue_, t) + workCost_;
    if (workDue_ - t >= kLongestNap)
        waitUntil(workDue_);
    else
        busyTick();
}

bool WindowHost::takeKey() {
    busyTick();
    if (pendingKeys_ == 0) return false;
    --pendingKeys_;
    return true;
}

bool WindowHost::waitForKey() {
    for (;;) {
        service(true);
        if (pendingKeys_ > 0) {
            --pendingKeys_;
            return true;
        }
        sleepSeconds(kLongestNap);
        advance();
    }
}

void WindowHost::waitUntil(double target) {
    checkInterrupt();
    for (;;) {
        double t = advance();
        double left = target - t;
        if (left <= 0) return;
        if (left <= kSpinMargin) continue;
        double nap = std::min(left - kSpinMargin, kLongestNap);
        // A changed display is looked at on the refresh instant itself, so
        // that its picture reaches the window without delay.
        bool refreshDue = display_.generation() != generationAtRefresh_;
        if (refreshDue) {
            double nextRefresh = (std::floor(t * kRefreshHz) + 1.0) / kRefreshHz;
            nap = std::min(nap, nextRefresh - t + 1e-5);
        }
        sleepSeconds(nap);
        if (refreshDue && advance() * kRefreshHz >= std::floor(t * kRefreshHz) + 1.0)
            generationAtRefresh_ = display_.generation();
        service(left - nap > kPresentGuard);
    }
}

void WindowHost::sleepSeconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void WindowHost::checkInterrupt() const {
    if (interrupt_ != nullptr && *interrupt_ != 0) throw ProgramEnd{static_cast<int>(*interrupt_)};
}

void WindowHost::service(bool mayPresent) {
    lastService_ = realSeconds();
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
    checkOpen();
    if (paused_) stayPaused();
    if (mayPresent) presentIfDue();
}

void WindowHost::checkOpen() const {
    if (quit_) throw ProgramEnd{0};
    checkInterrupt();
}

void WindowHost::stayPaused() {
    // The picture stays and the clock stands still; the window keeps
    // answering (redraws, full screen, screenshots, closing).
    while (paused_) {
        presentIfDue();
        sleepSeconds(kLongestNap);
        SDL_Event event;
        while (SDL_PollEvent(&event)) handle(event);
        checkOpen();
    }
    lastService_ = realSeconds();
}

void WindowHost::handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            quit_ = true;
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    quit_ = true;
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    redraw_ = true;
                    break;
                default:
                    break;
            }
            break;
        case SDL_KEYDOWN:
            handleKey(event.key);
            break;
        default:
            break;
    }
}

void WindowHost::handleKey(const SDL_KeyboardEvent& key) {
    if (key.repeat != 0 || isModifierAlone(key.keysym)) return;
    if (isFullscreenToggle(key.keysym)) {
        setFullscreen(!fullscreen_);
        return;
    }
    if (key.keysym.sym == SDLK_F12) {
        saveScreenshot();
        return;
    }
    if (paused_) {
        // The key that ends a pause is the pause's own: not the demo's.
        paused_ = false;
        pausedSeconds_ += realSeconds() - pauseBegan_;
        SDL_SetWindowTitle(window_, kTitle);
        return;
    }
    if (key.keysym.sym == SDLK_PAUSE) {
        paused_ = true;
        pauseBegan_ = realSeconds();
        // Said in the title: the picture itself must stay as it was.
        SDL_SetWindowTitle(window_, kPausedTitle);
        return;
    }
    ++pendingKeys_;
}

void WindowHost::setFullscreen(bool on) {
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return;
    fullscreen_ = on;
    SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
    redraw_ = true;
}

void WindowHost::saveScreenshot() {
    auto taken = [](const std::string& name) {
        std::error_code error;
        return std::filesystem::exists(name, error);
    };
    std::string name = screenshotName(std::chrono::system_clock::now(), taken);
    try {
        OutputFile file(name);
        writePng(file.writePath(), sampler_.lastPicture());
        file.commit();
        std::cerr << "codedemo: screenshot saved to " << name << "\n";
    } catch (const std::exception& e) {
        // A screenshot that fails must not stop the demo.
        std::cerr << "codedemo: screenshot not saved: " << e.what() << "\n";
    }
}

void WindowHost::presentIfDue() {
    if (sampler_.pictureCount() == presentedPicture_ && !redraw_) return;
    if (realSeconds() - lastPresent_ < kPresentInterval) return;
    present();
}

void WindowHost::present() {
    if (sampler_.pictureCount() != texturePicture_) {
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
            const std::uint8_t* rgb = sampler_.lastPicture().data();
            for (int y = 0; y < kScreenHeight; ++y) {
                auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + y * pitch);
                for (int x = 0; x < kScreenWidth; ++x, rgb += 3)
                    row[x] = (Uint32{rgb[0]} << 16) | (Uint32{rgb[1]} << 8) | Uint32{rgb[2]};
            }
            SDL_UnlockTexture(texture_);
            texturePicture_ = sampler_.pictureCount();
        }
    }
    int outputW = 0;
    int outputH = 0;
    SDL_GetRendererOutputSize(renderer_, &outputW, &outputH);
    PictureRect place = placePicture(outputW, outputH, squarePixels_);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (place.w > 0 && place.h > 0) {
        SDL_Rect destination{place.x, place.y, place.w, place.h};
        SDL_RenderCopy(renderer_, texture_, nullptr, &destination);
    }
    SDL_RenderPresent(renderer_);
    presentedPicture_ = texturePicture_;
    redraw_ = false;
    lastPresent_ = realSeconds();
}

}  // namespace codedemo
