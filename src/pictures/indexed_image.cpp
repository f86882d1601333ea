/*
 * Maps output rows and columns to source ones by nearest neighbour, and holds, measures and scales
 * indexed images. The scaler builds its row and column tables with spreadLines and keeps them
 * while the sizes stay the same, but fills its pixels on each call that changes the size. Palettes
 * are passed through, not copied, except by assign.
 */
#include "pictures/indexed_image.h"

#include <cstring>
#include <numeric>

namespace codedemo {

PixelAspect pixelAspect(int imageWidth, int imageHeight) {
    // A pixel is (4 / width) wide and (3 / height) high: 4 * height : 3 * width.
    const long long w = 4LL * imageHeight, h = 3LL * imageWidth;
    const long long d = std::gcd(w, h);
    // The divisor is zero only for a 0x0 image, which gets the default 1:1.
    if (d == 0) return {};
    return {static_cast<int>(w / d), static_cast<int>(h / d)};
}

std::vector<int> spreadLines(int outputLength, int sourceLength) {
    // The result never decreases and stays below sourceLength, so equal entries are neighbours.
    // Spreading 3 source lines over 5 gives 0, 0, 1, 2, 2.
    std::vector<int> lines(outputLength > 0 ? outputLength : 0);
    // Output line i shows the source line under its centre.
    for (int i = 0; i < outputLength; ++i)
        lines[i] = static_cast<int>((2LL * i + 1) * sourceLength / (2LL * outputLength));
    return lines;
}

PixelAspect PictureView::aspect() const {
    return pixelAspect(width(), height());
}

void HeldIndexedImage::assign(const IndexedImage& image) {
    width = image.width;
    height = image.height;
    pixels.assign(image.pixels, image.pixels + static_cast<std::size_t>(width) * height);
    palette.assign(image.palette, image.palette + image.paletteSize);
}

IndexedImage ImageScaler::scale(const IndexedImage& image, int width, int height) {
    if (image.width == width && image.height == height) return image;
    if (image.width != fromWidth_ || image.height != fromHeight_ || width != width_ ||
        height != height_) {
        fromWidth_ = image.width;
        fromHeight_ = image.height;
        width_ = width;
        height_ = height;
        columns_ = spreadLines(width, image.width);
        rows_ = spreadLines(height, image.height);
        pixels_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width);
    std::uint8_t* out = pixels_.data();
    for (int y = 0; y < height; ++y, out += rowBytes) {
        if (y > 0 && rows_[y] == rows_[y - 1]) {
            std::memcpy(out, out - rowBytes, rowBytes);
            continue;
        }
        const std::uint8_t* source = image.pixels + static_cast<std::size_t>(rows_[y]) *
                                                        static_cast<std::size_t>(image.width);
        for (int x = 0; x < width; ++x) out[x] = source[columns_[x]];
    }
    // The palette still belongs to the source image, so it must outlive the result.
    return {width, height, pixels_.data(), image.palette, image.paletteSize};
}

}  // namespace codedemo
