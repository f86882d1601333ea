// A recording's picture at the size it is stored: indices into a palette of
// at most 256 colours. The 16-colour display needs no more, and neither do
// its pictures scaled or given the period look, so the GIF and PNG encoders
// store it as it is and the video converts each colour once.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/picture.h"

namespace codedemo {

struct IndexedImage {
    int width = 0, height = 0;
    const std::uint8_t* pixels = nullptr;  // width * height, row-major
    const Rgb* palette = nullptr;
    int paletteSize = 0;  // 1..256; every pixel is below it
};

// A picture as it stands: 320x200 with its 16 colours.
inline IndexedImage imageOf(const Picture& picture) {
    return {kScreenWidth, kScreenHeight, picture.values.data(), picture.colours.data(),
            kPaletteRegisterCount};
}

// The shape of one stored pixel when the image fills a 4:3 screen, as
// width : height in lowest terms: 5:6 at 320x200, 1:1 at 1600x1200.
struct PixelAspect {
    int width = 1, height = 1;
};
PixelAspect pixelAspect(int imageWidth, int imageHeight);

// How a recording turns each picture into the image it stores (the same
// size for every picture of a run). The image stays valid until the next
// call.
class PictureView {
  public:
    virtual ~PictureView() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual IndexedImage view(const Picture& picture) = 0;
    // The shape of its stored pixels: by default those of a picture that
    // fills a 4:3 screen.
    virtual PixelAspect aspect() const;
    // Whether the image shows more of the machine than the picture (its
    // pages as they stand): such a view is made when the picture is
    // recorded, never later.
    virtual bool readsMachine() const { return false; }
};

// Which source line each of `outputLength` output lines shows when
// `sourceLength` lines are scaled by nearest neighbour: the one under the
// output line's centre. A whole multiple repeats every line equally often;
// any other size spreads the extra repeats evenly.
std::vector<int> spreadLines(int outputLength, int sourceLength);

// An indexed image that owns its pixels and colours.
struct HeldIndexedImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<Rgb> palette;

    void assign(const IndexedImage& image);
    IndexedImage image() const {
        return {width, height, pixels.data(), palette.data(), static_cast<int>(palette.size())};
    }
};

// An indexed image scaled by nearest neighbour to another size, as the
// picture is by ScaledView.
class ImageScaler {
  public:
    // `image` itself when the size is its own.
    IndexedImage scale(const IndexedImage& image, int width, int height);

  private:
    int fromWidth_ = 0, fromHeight_ = 0, width_ = 0, height_ = 0;
    std::vector<int> columns_;
    std::vector<int> rows_;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace codedemo
