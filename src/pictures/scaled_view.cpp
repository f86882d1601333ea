/*
 * Scales a picture through row and column tables worked out once in the constructor, since the
 * size never changes. The result borrows the picture's colours, so the picture must outlive it.
 */
#include "pictures/scaled_view.h"

#include <cstring>

namespace codedemo {

ScaledView::ScaledView(int width, int height)
    : width_(width),
      height_(height),
      columns_(spreadLines(width, kScreenWidth)),
      rows_(spreadLines(height, kScreenHeight)) {
    if (width != kScreenWidth || height != kScreenHeight)
        pixels_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
}

IndexedImage ScaledView::view(const Picture& picture) {
    // The constructor leaves the buffer empty only at the picture's own size, so emptiness marks
    // the case that needs no scaling; the pixels are then the picture's too.
    if (pixels_.empty()) return imageOf(picture);
    const std::size_t rowBytes = static_cast<std::size_t>(width_);
    std::uint8_t* out = pixels_.data();
    for (int y = 0; y < height_; ++y, out += rowBytes) {
        // A row that shows the same display row as the one above is a copy.
        if (y > 0 && rows_[y] == rows_[y - 1]) {
            std::memcpy(out, out - rowBytes, rowBytes);
            continue;
        }
        const std::uint8_t* source = &picture.values[rows_[y] * kScreenWidth];
        for (int x = 0; x < width_; ++x) out[x] = source[columns_[x]];
    }
    return {width_, height_, pixels_.data(), picture.colours.data(), kPaletteRegisterCount};
}

}  // namespace codedemo
