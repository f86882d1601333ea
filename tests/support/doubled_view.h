// A recording's view of its own for tests: each pixel doubled both ways,
// the odd lines in darker copies of the colours, so the stored image is
// 640x400 with 32 colours (more than 16, fewer than 256).
#pragma once

#include <cstdint>
#include <vector>

#include "pictures/indexed_image.h"

namespace codedemo::testing {

class DoubledView : public PictureView {
  public:
    static constexpr int kWidth = 2 * kScreenWidth, kHeight = 2 * kScreenHeight;
    static constexpr int kColours = 2 * kPaletteRegisterCount;

    int width() const override { return kWidth; }
    int height() const override { return kHeight; }
    IndexedImage view(const Picture& picture) override {
        for (int v = 0; v < kPaletteRegisterCount; ++v) {
            const Rgb c = picture.colours[v];
            palette_[v] = c;
            palette_[v + kPaletteRegisterCount] = {static_cast<std::uint8_t>(c.red / 2),
                                                   static_cast<std::uint8_t>(c.green / 2),
                                                   static_cast<std::uint8_t>(c.blue / 2)};
        }
        pixels_.resize(static_cast<std::size_t>(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                pixels_[y * kWidth + x] =
                    static_cast<std::uint8_t>(picture.values[(y / 2) * kScreenWidth + x / 2] +
                                              (y % 2) * kPaletteRegisterCount);
        return {kWidth, kHeight, pixels_.data(), palette_, kColours};
    }

  private:
    std::vector<std::uint8_t> pixels_;
    Rgb palette_[kColours];
};

}  // namespace codedemo::testing
