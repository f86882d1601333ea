// The making-of view: how the picture is drawn, beside the picture. The
// three pages the demo uses, each as its 320x200 pixels through the current
// palette, marked active (drawn on) and visual (shown); the monitor's
// picture, exactly the plain one; the palette's 16 registers with the DAC
// colour each shows and the background override when one is in force; the
// stage, the clock and the last frame's display operations by kind. Every
// label is in the demo's own 8x8 font, outside the pictures.
//
// It is a second picture of the same machine state at the same moments as
// the plain one: it reads the display and the run's drawing record, and
// changes neither.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/display.h"
#include "machine/display_operation.h"
#include "machine/drawing_record.h"
#include "machine/picture.h"
#include "pictures/indexed_image.h"

namespace codedemo {

// The view at 1x; it is shown and stored only at whole multiples of it
// unless a recording's size says otherwise.
constexpr int kMakingOfWidth = 976;
constexpr int kMakingOfHeight = 440;
// The pages it shows: the backdrop, the work page and the shown page.
constexpr int kMakingOfPages = 3;

struct PanelRect {
    int x = 0, y = 0, w = 0, h = 0;
};
// Where page n (0..2) and the monitor's picture lie in the view at 1x.
PanelRect pagePanel(int page);
PanelRect monitorPanel();

// One moment of the machine, as the view shows it.
struct MakingOfMoment {
    const Display& display;  // its pages and palette
    const Picture& monitor;  // the plain picture of the moment
    const DrawingRecord& record;
    // The operation the viewer has just stepped to ("" when not stepping).
    std::string_view step;
};

// Composes the view at 1x: the palette's first 16 entries are the pages'
// colours, the next 16 the monitor's, then the view's own.
class MakingOfImage {
  public:
    MakingOfImage();
    IndexedImage compose(const MakingOfMoment& moment);

  private:
    std::vector<std::uint8_t> pixels_;
    std::vector<Rgb> palette_;
};

// The view as a recording stores it, at any size (by nearest neighbour
// from 1x); it reads the run's display and drawing record as each picture
// is recorded.
class MakingOfView : public PictureView {
  public:
    // The record's display is read at each picture.
    MakingOfView(int width, int height, const DrawingRecord& record);

    int width() const override { return width_; }
    int height() const override { return height_; }
    IndexedImage view(const Picture& picture) override;
    // Square: the pages keep the shape of their pixels side by side.
    PixelAspect aspect() const override { return {1, 1}; }
    bool readsMachine() const override { return true; }

  private:
    int width_, height_;
    const DrawingRecord& record_;
    MakingOfImage image_;
    ImageScaler scaler_;
};

}  // namespace codedemo
