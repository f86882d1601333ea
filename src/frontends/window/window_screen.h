// The window's presentation: the SDL window and its pixels, into which the
// picture is painted, scaled with whole pixels into the largest area of
// the monitor's shape that fits, letterboxed in black.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/display.h"
#include "machine/drawing_record.h"
#include "machine/picture.h"
#include "pictures/indexed_image.h"
#include "pictures/making_of.h"

struct SDL_Window;
struct SDL_Surface;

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
    // Draw the picture as a cathode-ray monitor showed it, at the size it
    // fills in the window.
    bool crt = false;
    // Open showing how the picture is drawn (the making-of view) instead of
    // the picture alone; F9 switches.
    bool makingOf = false;
    // The demo's clock against real time (slow motion below 1), as the
    // run's RunClock keeps it.
    double speed = 1.0;
};

// Where the picture goes inside an output of the given size: integer
// multiples of the shape when one fits, otherwise the largest fit; centred,
// with black bars around it.
struct PictureRect {
    int x = 0, y = 0, w = 0, h = 0;
};
PictureRect placePicture(int outputWidth, int outputHeight, bool squarePixels);
// The same for the making-of view, whose pixels are square.
PictureRect placeMakingOf(int outputWidth, int outputHeight);

// What each of the 16 colour values looks like in the window's pixels,
// alone and as each pair of neighbours.
struct RowColours {
    explicit RowColours(const std::array<std::uint32_t, kPaletteRegisterCount>& colours);
    std::array<std::uint32_t, kPaletteRegisterCount> single;
    // [first | second << 4]: the two pixels, first at the lower address.
    std::array<std::array<std::uint32_t, 2>, 256> pairs;
};

// One row of the window's picture area from a row of 320 colour values:
// output pixel x shows source column columns[x] (nearest neighbour, as
// spreadLines gives them); as many pixels as columns are written.
void scaleRow(const std::uint8_t* values, const RowColours& colours,
              const std::vector<int>& columns, std::uint32_t* out);

// What an area of the window's pixels holds of an indexed image, so that
// the next image paints only the rows that differ from it.
class HeldImage {
  public:
    // Paints `image` into the area at `first` (rows `pitch` pixels apart),
    // each index as pixels[index]; all of it when `whole` (the area may
    // hold anything) or when the image's size or colours changed.
    void paint(const IndexedImage& image, const std::array<std::uint32_t, 256>& pixels, bool whole,
               std::uint32_t* first, int pitch);

  private:
    std::vector<std::uint8_t> indices_;
    std::vector<Rgb> palette_;
};

class CrtView;

// SDL's video, started before anything of the run is opened or written, so
// that a window that cannot be shown is refused first. SDL_VIDEODRIVER
// chooses a driver by name, screenless ones included (for tests, and for
// recording without a display); otherwise only the window system that
// DISPLAY or WAYLAND_DISPLAY names will do: SDL would fall back to a
// screenless driver and play the demo to nobody. Throws std::runtime_error
// with a one-line message naming the display.
class WindowSystem {
  public:
    WindowSystem();
    ~WindowSystem();
    WindowSystem(const WindowSystem&) = delete;
    WindowSystem& operator=(const WindowSystem&) = delete;
};

class WindowScreen {
  public:
    // Opens the window, showing a black picture, on the WindowSystem that
    // the caller holds; throws std::runtime_error with a one-line message
    // when no window can be opened.
    WindowScreen(const WindowSystem& system, const WindowOptions& options);
    ~WindowScreen();
    WindowScreen(const WindowScreen&) = delete;
    WindowScreen& operator=(const WindowScreen&) = delete;

    // Shows a picture in the window.
    void show(const Picture& picture);
    // The picture the next showNext() shows, to be filled in place (which
    // spares a copy of it).
    Picture& nextPicture() { return *shown_; }
    void showNext();
    // Paints the picture last shown again (after the window was uncovered,
    // resized or switched to or from full screen).
    void redraw();
    const Picture& shownPicture() const { return *shown_; }
    // The connection to the window system, which becomes readable when an
    // event comes; -1 where there is none to watch (SDL's dummy driver).
    int eventFd() const { return eventFd_; }

    bool fullscreen() const { return fullscreen_; }
    void setFullscreen(bool on);
    // Says in the title whether the demo is paused; the picture itself
    // stays as it was.
    void showPaused(bool paused);

    // From the next painting on, the making-of view of `record`'s run in
    // place of the picture (none: the picture alone).
    void showMakingOf(const DrawingRecord* record);
    bool makingOf() const { return record_ != nullptr; }
    // A run begins with `record`: it is shown if the making-of view was
    // (or, before the first run, was asked for).
    void beginRun(const DrawingRecord& record);
    // While the viewer steps through the drawing calls: the operation just
    // made (empty: none) and the moment after it when that is not the run's
    // own (a step back, replayed), which outlives its showing; painted at
    // the next show or redraw.
    void showStep(std::string step, const DrawnMoment* replayed);
    const std::string& shownStep() const { return step_; }

  private:
    // Paints the shown picture and the bars around it; `whole` when the
    // window's pixels may hold anything (uncovered, resized), otherwise
    // the look paints only the rows that changed.
    void paintWindow(bool whole);
    // The one place where the picture becomes the window's pixels: scaled
    // by nearest neighbour into `place`, one pass from its colour values.
    void paint(SDL_Surface& surface, const PictureRect& place);
    // The period look at the size of `place`, drawn into it; false where
    // it does not fit.
    bool paintLook(SDL_Surface& surface, const PictureRect& place, bool whole);
    // The making-of view at the size of `place`; false where the window's
    // pixels are not four bytes each.
    bool paintMakingOf(SDL_Surface& surface, const PictureRect& place, bool whole);
    void paintHeld(SDL_Surface& surface, const PictureRect& place, const IndexedImage& image,
                   HeldImage& held, bool whole);
    void close();

    bool squarePixels_ = false;
    bool fullscreen_ = false;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<Picture> shown_;  // large: kept off the stack
    // Which source column and row each pixel of the picture's area shows.
    std::vector<int> columns_;
    std::vector<int> rows_;
    std::vector<std::uint32_t> rowBuffer_;
    int eventFd_ = -1;
    // The period look, drawn at the size the picture fills (made again when
    // that changes); none while the window is too small for scanlines.
    bool crt_ = false;
    std::unique_ptr<CrtView> lookView_;
    HeldImage lookShown_;
    // The making-of view, when it is shown.
    const DrawingRecord* record_ = nullptr;
    bool makingOfWanted_ = false;
    std::string step_;
    const DrawnMoment* replayed_ = nullptr;
    std::unique_ptr<MakingOfImage> makingOfImage_;
    ImageScaler makingOfScaler_;
    HeldImage makingOfShown_;
    // The size of the window's pixels when they were last painted.
    int paintedW_ = 0;
    int paintedH_ = 0;
};

}  // namespace codedemo
