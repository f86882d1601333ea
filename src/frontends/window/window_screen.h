// The window's presentation: the SDL window, its renderer and the texture
// that holds the picture, scaled with whole pixels into the largest area of
// the monitor's shape that fits, letterboxed in black.
#pragma once

#include "machine/display.h"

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
};

// Where the picture goes inside an output of the given size: integer
// multiples of the shape when one fits, otherwise the largest fit; centred,
// with black bars around it.
struct PictureRect {
    int x = 0, y = 0, w = 0, h = 0;
};
PictureRect placePicture(int outputWidth, int outputHeight, bool squarePixels);

class WindowScreen {
  public:
    // Opens the window; throws std::runtime_error with a one-line message
    // when no window can be opened.
    explicit WindowScreen(const WindowOptions& options);
    ~WindowScreen();
    WindowScreen(const WindowScreen&) = delete;
    WindowScreen& operator=(const WindowScreen&) = delete;

    // Shows a picture: the one place where a picture becomes the texture.
    void show(const Picture& picture);
    // Draws the picture last shown again (after the window was uncovered,
    // resized or switched to or from full screen).
    void redraw();
    // The connection to the window system, which becomes readable when an
    // event comes; -1 where there is none to watch (SDL's dummy driver).
    int eventFd() const { return eventFd_; }

    bool fullscreen() const { return fullscreen_; }
    void setFullscreen(bool on);
    // Says in the title whether the demo is paused; the picture itself
    // stays as it was.
    void showPaused(bool paused);

  private:
    bool fillTexture(const Picture& picture);
    void close();

    bool squarePixels_ = false;
    bool fullscreen_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int eventFd_ = -1;
};

}  // namespace codedemo
