// The window's presentation: the SDL window, its renderer and the texture
// that holds the picture, scaled with whole pixels into the largest area of
// the monitor's shape that fits, letterboxed in black.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "machine/display.h"
#include "outputs/indexed_image.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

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
};

// Where the picture goes inside an output of the given size: integer
// multiples of the shape when one fits, otherwise the largest fit; centred,
// with black bars around it.
struct PictureRect {
    int x = 0, y = 0, w = 0, h = 0;
};
PictureRect placePicture(int outputWidth, int outputHeight, bool squarePixels);

class CrtView;

class WindowScreen {
  public:
    // Opens the window; throws std::runtime_error with a one-line message
    // when no window can be opened.
    explicit WindowScreen(const WindowOptions& options);
    ~WindowScreen();
    WindowScreen(const WindowScreen&) = delete;
    WindowScreen& operator=(const WindowScreen&) = delete;

    // Shows picture number n (the texture is only refilled for a new one).
    void present(const Picture& picture, int n);
    int presentedPicture() const { return presented_; }

    bool fullscreen() const { return fullscreen_; }
    void setFullscreen(bool on);
    // Says in the title whether the demo is paused; the picture itself
    // stays as it was.
    void showPaused(bool paused);

  private:
    bool fillTexture(const Picture& picture);
    // Draws picture n with the look into a texture of the size `place`
    // gives it (made again when that size changes); false where it cannot.
    bool lookShows(const Picture& picture, int n, const PictureRect& place);
    // Sends the rows of the look that differ from what its texture holds.
    bool sendLook(const IndexedImage& image);
    void close();

    bool squarePixels_ = false;
    bool fullscreen_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int texturePicture_ = -1;
    int presented_ = -1;
    // The period look, drawn at the size the picture fills (made again when
    // that changes); none while the window is too small for scanlines.
    bool crt_ = false;
    std::unique_ptr<CrtView> lookView_;
    SDL_Texture* lookTexture_ = nullptr;
    int lookPicture_ = -1;
    // What the look's texture holds, as indices, with the colours they
    // stood for.
    std::vector<std::uint8_t> lookShown_;
    std::array<Rgb, 256> lookPalette_{};
    int lookPaletteSize_ = 0;
};

}  // namespace codedemo
