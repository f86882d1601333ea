#include "frontends/window/window_screen.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "outputs/crt_view.h"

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
    : squarePixels_(options.squarePixels), fullscreen_(options.fullscreen), crt_(options.crt) {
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
}

WindowScreen::~WindowScreen() {
    close();
}

void WindowScreen::close() {
    if (lookTexture_ != nullptr) SDL_DestroyTexture(lookTexture_);
    lookTexture_ = nullptr;
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

namespace {

using ArgbTable = std::array<Uint32, 256>;

// Each of an image's colours as the texture stores it.
ArgbTable argbOf(const IndexedImage& image) {
    ArgbTable argb{};
    for (int index = 0; index < image.paletteSize; ++index) {
        const Rgb& c = image.palette[index];
        argb[index] = (Uint32{c.red} << 16) | (Uint32{c.green} << 8) | Uint32{c.blue};
    }
    return argb;
}

// Row y of an image into `row`. A row like the one above it (most of a
// scaled picture's) is copied from `above`, that row as converted, where
// there is one.
void convertRow(const IndexedImage& image, int y, const ArgbTable& argb, Uint32* row,
                const Uint32* above) {
    const std::size_t width = static_cast<std::size_t>(image.width);
    const std::uint8_t* source = image.pixels + y * width;
    if (above != nullptr && std::memcmp(source, source - width, width) == 0) {
        std::memcpy(row, above, width * sizeof(Uint32));
        return;
    }
    for (std::size_t x = 0; x < width; ++x) row[x] = argb[source[x]];
}

// Rows first..end-1 of an image into the same rows of a texture of its
// size, every pixel of them written.
bool sendRows(SDL_Texture* texture, const IndexedImage& image, const ArgbTable& argb, int first,
              int end) {
    const SDL_Rect rows{0, first, image.width, end - first};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, &rows, &pixels, &pitch) != 0) return false;
    const Uint32* above = nullptr;
    for (int y = first; y < end; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + (y - first) * pitch);
        convertRow(image, y, argb, row, above);
        above = row;
    }
    SDL_UnlockTexture(texture);
    return true;
}

}  // namespace

bool WindowScreen::fillTexture(const Picture& picture) {
    const IndexedImage image = imageOf(picture);
    return sendRows(texture_, image, argbOf(image), 0, image.height);
}

bool WindowScreen::lookShows(const Picture& picture, int n, const PictureRect& place) {
    if (lookView_ == nullptr || lookView_->width() != place.w || lookView_->height() != place.h) {
        if (lookTexture_ != nullptr) SDL_DestroyTexture(lookTexture_);
        lookView_.reset();
        lookPicture_ = -1;
        lookShown_.clear();
        lookTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                         SDL_TEXTUREACCESS_STREAMING, place.w, place.h);
        if (lookTexture_ == nullptr) return false;
        lookView_ = std::make_unique<CrtView>(place.w, place.h);
    }
    if (n != lookPicture_ && sendLook(lookView_->view(picture))) lookPicture_ = n;
    return lookPicture_ == n;
}

bool WindowScreen::sendLook(const IndexedImage& image) {
    const std::size_t width = static_cast<std::size_t>(image.width);
    const std::size_t size = width * image.height;
    const bool fresh =
        lookShown_.size() != size || lookPaletteSize_ != image.paletteSize ||
        !std::equal(image.palette, image.palette + image.paletteSize, lookPalette_.begin());
    if (fresh) {
        lookShown_.assign(image.pixels, image.pixels + size);
        std::copy(image.palette, image.palette + image.paletteSize, lookPalette_.begin());
        lookPaletteSize_ = image.paletteSize;
    }
    const ArgbTable argb = argbOf(image);
    // Each run of rows that differ from what the texture holds, sent alone.
    bool sent = true;
    for (int y = 0; y < image.height;) {
        auto differs = [&](int row) {
            const std::size_t at = row * width;
            return std::memcmp(image.pixels + at, lookShown_.data() + at, width) != 0;
        };
        if (!fresh && !differs(y)) {
            ++y;
            continue;
        }
        int end = y + 1;
        while (end < image.height && (fresh || differs(end))) ++end;
        sent = sendRows(lookTexture_, image, argb, y, end) && sent;
        std::memcpy(lookShown_.data() + y * width, image.pixels + y * width, (end - y) * width);
        y = end;
    }
    if (!sent) lookShown_.clear();  // the texture holds who knows what: all again next time
    return sent;
}

void WindowScreen::present(const Picture& picture, int n) {
    int outputW = 0;
    int outputH = 0;
    SDL_GetRendererOutputSize(renderer_, &outputW, &outputH);
    PictureRect place = placePicture(outputW, outputH, squarePixels_);
    // The look where the picture's size leaves room for it, else the exact
    // pixels.
    SDL_Texture* shown =
        crt_ && crtFits(place.w, place.h) && lookShows(picture, n, place) ? lookTexture_ : texture_;
    if (shown == texture_ && n != texturePicture_ && fillTexture(picture)) texturePicture_ = n;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (place.w > 0 && place.h > 0) {
        SDL_Rect destination{place.x, place.y, place.w, place.h};
        SDL_RenderCopy(renderer_, shown, nullptr, &destination);
    }
    SDL_RenderPresent(renderer_);
    presented_ = shown == texture_ ? texturePicture_ : lookPicture_;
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
