#include "frontends/window/window_screen.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

// Last: the window system's headers define many short macros.
#include <SDL_syswm.h>

namespace codedemo {

namespace {

constexpr int kDefaultScale = 3;

constexpr const char* kTitle = "codedemo";
constexpr const char* kPausedTitle = "codedemo (paused)";

int shapeHeight(bool squarePixels) {
    return squarePixels ? kScreenHeight : kScreenWidth * 3 / 4;
}

[[noreturn]] void cannotOpen(const char* what) {
    throw std::runtime_error(std::string("cannot open a window (") + what +
                             "); use --headless to render without one");
}

// The X connection's socket: the one thing a sleep has to watch for the
// window's events. Other window systems are napped through.
int windowSystemFd(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) return -1;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return ConnectionNumber(info.info.x11.display);
#endif
    return -1;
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

WindowScreen::WindowScreen(const WindowOptions& options)
    : squarePixels_(options.squarePixels), fullscreen_(options.fullscreen) {
    // The program's own handlers turn signals into its exit statuses; SDL
    // must not swallow them into a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // Scaling a 320x200 picture is cheap on the processor and keeps the
    // program small; SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION in
    // the environment still win.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    // Without this SDL probes OpenGL for the window's framebuffer, and under
    // a software OpenGL that costs tens of megabytes and a thread per core.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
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
        close();
        cannotOpen(reason.c_str());
    }
    SDL_SetWindowMinimumSize(window_, kScreenWidth / 4, kScreenHeight / 4);
    // Keys are all the demo reads; composed text would only cost.
    SDL_StopTextInput();
    SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
    eventFd_ = windowSystemFd(window_);
}

WindowScreen::~WindowScreen() {
    close();
}

void WindowScreen::close() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

bool WindowScreen::fillTexture(const Picture& picture) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return false;
    std::array<Uint32, kPaletteRegisterCount> argb;
    for (int value = 0; value < kPaletteRegisterCount; ++value) {
        const Rgb& c = picture.colours[value];
        argb[value] = (Uint32{c.red} << 16) | (Uint32{c.green} << 8) | Uint32{c.blue};
    }
    const std::uint8_t* values = picture.values.data();
    for (int y = 0; y < kScreenHeight; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + y * pitch);
        for (int x = 0; x < kScreenWidth; ++x) row[x] = argb[*values++];
    }
    SDL_UnlockTexture(texture_);
    return true;
}

void WindowScreen::show(const Picture& picture) {
    fillTexture(picture);
    redraw();
}

void WindowScreen::redraw() {
    int outputW = 0;
    int outputH = 0;
    SDL_GetRendererOutputSize(renderer_, &outputW, &outputH);
    PictureRect place = placePicture(outputW, outputH, squarePixels_);
    // The bars need clearing only where the picture leaves some.
    if (place.w != outputW || place.h != outputH) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    }
    if (place.w > 0 && place.h > 0) {
        SDL_Rect destination{place.x, place.y, place.w, place.h};
        SDL_RenderCopy(renderer_, texture_, nullptr, &destination);
    }
    SDL_RenderPresent(renderer_);
}

void WindowScreen::setFullscreen(bool on) {
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return;
    fullscreen_ = on;
    SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
}

void WindowScreen::showPaused(bool paused) {
    SDL_SetWindowTitle(window_, paused ? kPausedTitle : kTitle);
}

}  // namespace codedemo
