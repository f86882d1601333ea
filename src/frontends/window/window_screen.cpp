#include "frontends/window/window_screen.h"

#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "pictures/crt_view.h"
#include "pictures/indexed_image.h"

// Last: the window system's headers define many short macros.
#include <SDL_syswm.h>

namespace codedemo {

namespace {

constexpr int kDefaultScale = 3;

constexpr const char* kTitle = "codedemo";
constexpr const char* kPausedTitle = "codedemo (paused)";
// What every refusal for want of a window ends with: a command that gives a
// result there.
constexpr const char* kWithoutWindow =
    "codedemo --headless --record demo.mp4 renders the demo to a video instead";

int shapeHeight(bool squarePixels) {
    return squarePixels ? kScreenHeight : kScreenWidth * 3 / 4;
}

[[noreturn]] void cannotOpen(const char* what) {
    throw std::runtime_error(std::string("cannot open a window (") + what + "); " +
                             std::string(kWithoutWindow));
}

const char* setVariable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// The window systems a window can be shown on, each with the variable that
// names its display.
struct WindowSystemKind {
    const char* driver;
    const char* variable;
};
constexpr WindowSystemKind kWindowSystems[] = {{"x11", "DISPLAY"}, {"wayland", "WAYLAND_DISPLAY"}};

// The environment's displays, for a message ("the display :1 (DISPLAY) or
// wayland-0 (WAYLAND_DISPLAY)") and as the drivers to try ("x11,wayland",
// in SDL's own order); both empty when it names none.
struct NamedDisplays {
    std::string message;
    std::string drivers;
};

// A Wayland display is a socket, in XDG_RUNTIME_DIR unless named by its
// whole path. One that is not there is not tried: libwayland would say so
// in a line of its own beside the program's one.
bool mayBeReached(const WindowSystemKind& kind, const char* value) {
    if (std::string_view(kind.variable) != "WAYLAND_DISPLAY") return true;
    std::string socket = value;
    if (socket.front() != '/') {
        const char* runtime = setVariable("XDG_RUNTIME_DIR");
        if (runtime == nullptr) return false;
        socket = std::string(runtime) + "/" + socket;
    }
    struct stat info {};
    return ::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

NamedDisplays namedDisplays() {
    NamedDisplays named;
    for (const WindowSystemKind& kind : kWindowSystems) {
        const char* value = setVariable(kind.variable);
        if (value == nullptr) continue;
        named.message += named.message.empty() ? "the display " : " or ";
        named.message += std::string(value) + " (" + kind.variable + ")";
        if (!mayBeReached(kind, value)) continue;
        named.drivers += (named.drivers.empty() ? "" : ",") + std::string(kind.driver);
    }
    return named;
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

[[noreturn]] void unreachable(const NamedDisplays& displays) {
    throw std::runtime_error("cannot open a window on " + displays.message + "; " + kWithoutWindow);
}

int defaultScale(bool squarePixels) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return kDefaultScale;
    int fits = std::min(usable.w / kScreenWidth, usable.h / shapeHeight(squarePixels));
    return std::clamp(fits, 1, kDefaultScale);
}

// The making-of view is three pictures wide: twice its size at most.
constexpr int kMakingOfDefaultScale = 2;

int makingOfDefaultScale() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    int fits = std::min(usable.w / kMakingOfWidth, usable.h / kMakingOfHeight);
    return std::clamp(fits, 1, kMakingOfDefaultScale);
}

// The largest whole multiple of a shape that fits the output, or failing
// that the largest fit; centred.
PictureRect placeShape(int outputWidth, int outputHeight, int shapeW, int shapeH) {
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

}  // namespace

WindowSystem::WindowSystem() {
    const bool driverChosen = setVariable("SDL_VIDEODRIVER") != nullptr;
    const NamedDisplays displays = namedDisplays();
    if (!driverChosen && displays.message.empty())
        throw std::runtime_error(
            std::string(
                "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset); ") +
            kWithoutWindow);
    if (!driverChosen && displays.drivers.empty()) unreachable(displays);
    // The program's own handlers turn signals into its exit statuses; SDL
    // must not swallow them into a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The picture is painted into the window's own pixels: without this SDL
    // would put an OpenGL texture behind them, and under a software OpenGL
    // that costs tens of megabytes and a thread per core. The environment's
    // SDL_FRAMEBUFFER_ACCELERATION still wins.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Only the window systems the environment names are tried: SDL would
    // otherwise fall back to a screenless driver, and an attempt at a
    // Wayland nobody named prints its own complaint.
    if (!driverChosen) SDL_SetHint(SDL_HINT_VIDEODRIVER, displays.drivers.c_str());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return;
    const std::string reason = SDL_GetError();
    SDL_Quit();
    if (driverChosen) cannotOpen(reason.c_str());
    unreachable(displays);
}

WindowSystem::~WindowSystem() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

PictureRect placePicture(int outputWidth, int outputHeight, bool squarePixels) {
    return placeShape(outputWidth, outputHeight, kScreenWidth, shapeHeight(squarePixels));
}

PictureRect placeMakingOf(int outputWidth, int outputHeight) {
    return placeShape(outputWidth, outputHeight, kMakingOfWidth, kMakingOfHeight);
}

void scaleRow(const std::uint8_t* values, const RowColours& colours,
              const std::vector<int>& columns, std::uint32_t* out) {
    const int width = static_cast<int>(columns.size());
    if (width == kScreenWidth) {
        // Two pixels per look-up: the row at its own size is the common
        // window, and its conversion most of what showing a picture costs.
        for (int x = 0; x < kScreenWidth; x += 2)
            std::memcpy(out + x, colours.pairs[values[x] | values[x + 1] << 4].data(), 8);
    } else if (width % kScreenWidth == 0) {
        const int n = width / kScreenWidth;
        for (int x = 0; x < kScreenWidth; ++x, out += n)
            std::fill_n(out, n, colours.single[values[x]]);
    } else {
        for (int x = 0; x < width; ++x) out[x] = colours.single[values[columns[x]]];
    }
}

void HeldImage::paint(const IndexedImage& image, const std::array<std::uint32_t, 256>& pixels,
                      bool whole, std::uint32_t* first, int pitch) {
    const std::size_t width = static_cast<std::size_t>(image.width);
    const std::size_t size = width * image.height;
    // A change of colours changes every row that shows them.
    whole = whole || indices_.size() != size ||
            !std::equal(image.palette, image.palette + image.paletteSize, palette_.begin(),
                        palette_.end());
    if (whole) {
        indices_.assign(image.pixels, image.pixels + size);
        palette_.assign(image.palette, image.palette + image.paletteSize);
    }
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* source = image.pixels + y * width;
        std::uint8_t* held = indices_.data() + y * width;
        // The demo changes few lines between most pictures, and each line
        // is only its own few rows of the look.
        if (!whole) {
            if (std::memcmp(source, held, width) == 0) continue;
            std::memcpy(held, source, width);
        }
        std::uint32_t* row = first + std::ptrdiff_t(y) * pitch;
        for (std::size_t x = 0; x < width; ++x) row[x] = pixels[source[x]];
    }
}

RowColours::RowColours(const std::array<std::uint32_t, kPaletteRegisterCount>& colours)
    : single(colours) {
    for (int second = 0; second < kPaletteRegisterCount; ++second)
        for (int first = 0; first < kPaletteRegisterCount; ++first)
            pairs[second << 4 | first] = {colours[first], colours[second]};
}

WindowScreen::WindowScreen(const WindowSystem&, const WindowOptions& options)
    : squarePixels_(options.squarePixels),
      fullscreen_(options.fullscreen),
      shown_(std::make_unique<Picture>()),
      crt_(options.crt),
      makingOfWanted_(options.makingOf) {
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    int w = 0, h = 0;
    if (options.makingOf) {
        const int scale = options.scale > 0 ? options.scale : makingOfDefaultScale();
        w = kMakingOfWidth * scale;
        h = kMakingOfHeight * scale;
    } else {
        const int scale = options.scale > 0 ? options.scale : defaultScale(squarePixels_);
        w = kScreenWidth * scale;
        h = shapeHeight(squarePixels_) * scale;
    }
    window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (window_ == nullptr || SDL_GetWindowSurface(window_) == nullptr) {
        std::string reason = SDL_GetError();
        close();
        cannotOpen(reason.c_str());
    }
    // The first picture (black) before anything the viewer does not see.
    redraw();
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
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = nullptr;
}

void WindowScreen::show(const Picture& picture) {
    *shown_ = picture;
    paintWindow(false);
}

void WindowScreen::showNext() {
    paintWindow(false);
}

void WindowScreen::redraw() {
    paintWindow(true);
}

void WindowScreen::paintWindow(bool whole) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    // A window of another size has new pixels, whatever the picture's size.
    whole = whole || surface->w != paintedW_ || surface->h != paintedH_;
    paintedW_ = surface->w;
    paintedH_ = surface->h;
    const PictureRect place = makingOf() ? placeMakingOf(surface->w, surface->h)
                                         : placePicture(surface->w, surface->h, squarePixels_);
    // The bars only, so that the picture's area keeps what the look may
    // leave as it was.
    const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
    const SDL_Rect bars[] = {{0, 0, surface->w, place.y},
                             {0, place.y + place.h, surface->w, surface->h - place.y - place.h},
                             {0, place.y, place.x, place.h},
                             {place.x + place.w, place.y, surface->w - place.x - place.w, place.h}};
    for (const SDL_Rect& bar : bars)
        if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, black);
    if (place.w > 0 && place.h > 0 && SDL_LockSurface(surface) == 0) {
        if (makingOf()) {
            if (!paintMakingOf(*surface, place, whole)) paint(*surface, place);
        } else if (!(crt_ && paintLook(*surface, place, whole))) {
            paint(*surface, place);
        }
        SDL_UnlockSurface(surface);
    }
    SDL_UpdateWindowSurface(window_);
}

void WindowScreen::paint(SDL_Surface& surface, const PictureRect& place) {
    if (int(columns_.size()) != place.w) columns_ = spreadLines(place.w, kScreenWidth);
    if (int(rows_.size()) != place.h) rows_ = spreadLines(place.h, kScreenHeight);
    // The window's pixels take four bytes each wherever SDL runs here; any
    // other layout is painted in that one and converted row by row.
    const bool direct = surface.format->BytesPerPixel == 4;
    std::array<std::uint32_t, kPaletteRegisterCount> pixels;
    for (int value = 0; value < kPaletteRegisterCount; ++value) {
        const Rgb& c = shown_->colours[value];
        pixels[value] = direct ? SDL_MapRGB(surface.format, c.red, c.green, c.blue)
                               : (Uint32{c.red} << 16) | (Uint32{c.green} << 8) | c.blue;
    }
    const RowColours colours(pixels);
    if (!direct) rowBuffer_.resize(place.w);
    const int bytesPerPixel = surface.format->BytesPerPixel;
    auto* first =
        static_cast<Uint8*>(surface.pixels) + place.y * surface.pitch + place.x * bytesPerPixel;
    for (int y = 0; y < place.h; ++y) {
        Uint8* row = first + y * surface.pitch;
        // Nearest neighbour: a source row shown on several output rows is
        // converted once and copied.
        if (y > 0 && rows_[y] == rows_[y - 1]) {
            std::memcpy(row, row - surface.pitch, std::size_t(place.w) * bytesPerPixel);
            continue;
        }
        const std::uint8_t* values = shown_->values.data() + rows_[y] * kScreenWidth;
        Uint32* out = direct ? reinterpret_cast<Uint32*>(row) : rowBuffer_.data();
        scaleRow(values, colours, columns_, out);
        if (!direct)
            SDL_ConvertPixels(place.w, 1, SDL_PIXELFORMAT_RGB888, out, place.w * 4,
                              surface.format->format, row, surface.pitch);
    }
}

bool WindowScreen::paintLook(SDL_Surface& surface, const PictureRect& place, bool whole) {
    if (!crtFits(place.w, place.h) || surface.format->BytesPerPixel != 4) {
        lookView_.reset();
        return false;
    }
    if (lookView_ == nullptr || lookView_->width() != place.w || lookView_->height() != place.h) {
        lookView_ = std::make_unique<CrtView>(place.w, place.h);
        whole = true;
    }
    const IndexedImage image = lookView_->view(*shown_);
    paintHeld(surface, place, image, lookShown_, whole);
    return true;
}

// An image of the window's own size into `place` of a surface of four
// bytes a pixel, through what it held before (only the rows that changed,
// unless `whole`).
void WindowScreen::paintHeld(SDL_Surface& surface, const PictureRect& place,
                             const IndexedImage& image, HeldImage& held, bool whole) {
    std::array<std::uint32_t, 256> pixels{};
    for (int index = 0; index < image.paletteSize; ++index) {
        const Rgb& c = image.palette[index];
        pixels[index] = SDL_MapRGB(surface.format, c.red, c.green, c.blue);
    }
    auto* first = reinterpret_cast<std::uint32_t*>(static_cast<Uint8*>(surface.pixels) +
                                                   place.y * surface.pitch) +
                  place.x;
    held.paint(image, pixels, whole, first, surface.pitch / 4);
}

bool WindowScreen::paintMakingOf(SDL_Surface& surface, const PictureRect& place, bool whole) {
    if (surface.format->BytesPerPixel != 4) return false;
    if (!makingOfImage_) makingOfImage_ = std::make_unique<MakingOfImage>();
    const MakingOfMoment moment =
        replayed_ != nullptr
            ? MakingOfMoment{replayed_->display, replayed_->monitor, replayed_->record, step_}
            : MakingOfMoment{record_->display(), *shown_, *record_, step_};
    const IndexedImage image =
        makingOfScaler_.scale(makingOfImage_->compose(moment), place.w, place.h);
    paintHeld(surface, place, image, makingOfShown_, whole);
    return true;
}

void WindowScreen::beginRun(const DrawingRecord& record) {
    record_ = makingOfWanted_ ? &record : nullptr;
    step_.clear();
    replayed_ = nullptr;
}

void WindowScreen::showMakingOf(const DrawingRecord* record) {
    record_ = record;
    makingOfWanted_ = record != nullptr;
    step_.clear();
    replayed_ = nullptr;
    paintWindow(true);
}

void WindowScreen::showStep(std::string step, const DrawnMoment* replayed) {
    step_ = std::move(step);
    replayed_ = replayed;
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
