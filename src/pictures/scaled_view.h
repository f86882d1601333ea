// A recording's pictures at a size of the user's choosing, by nearest
// neighbour: every stored pixel shows one display pixel, so the pixel art
// stays crisp at any size, and a size that is no whole multiple repeats
// rows and columns as evenly as it allows.
#pragma once

#include <cstdint>
#include <vector>

#include "pictures/indexed_image.h"

namespace codedemo {

class ScaledView : public PictureView {
  public:
    // width and height from 1 up.
    ScaledView(int width, int height);

    int width() const override { return width_; }
    int height() const override { return height_; }
    // At 320x200 the picture itself, without a copy.
    IndexedImage view(const Picture& picture) override;

  private:
    int width_, height_;
    std::vector<int> columns_;  // the display column each stored column shows
    std::vector<int> rows_;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace codedemo
