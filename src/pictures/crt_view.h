// The period look: a picture as a cathode-ray monitor drew it, at the size
// it is shown or stored. Each picture line is a beam's trace, brightest at
// its centre, with a dim gap before the next line; lit pixels bleed a
// little into the dark beside them.
//
// Every pixel of the image is one of the picture's 16 colours at one of
// kCrtLevels intensities (index = level * 16 + value, level 0 the colour
// itself), so the look stays palette-bound: the GIF and PNG encoders store
// it as it is, and the window and the video convert each colour once.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pictures/indexed_image.h"

namespace codedemo {

constexpr int kCrtLevels = 3;

// A scanline needs at least two rows per picture line: one lit, one gap.
constexpr int kCrtLeastHeight = 2 * kScreenHeight;
inline bool crtFits(int width, int height) {
    return width >= 1 && height >= kCrtLeastHeight;
}

class CrtView : public PictureView {
  public:
    // Throws std::invalid_argument unless crtFits(width, height).
    CrtView(int width, int height);

    int width() const override { return width_; }
    int height() const override { return height_; }
    IndexedImage view(const Picture& picture) override;

  private:
    // What an output row shows of its picture line.
    struct Row {
        int line = 0;
        int level = 0;  // its intensity; kGap for the gap after the line
    };
    static constexpr int kGap = -1;
    // A picture pixel's left edge, inside and right edge.
    static constexpr int kChoices = 3;

    void fillRow(const Picture& picture, const Row& row, std::uint8_t* out) const;

    int width_, height_;
    std::vector<std::uint16_t> picks_;  // per output column: its pixel's choice
    std::vector<Row> rows_;
    std::vector<std::uint8_t> pixels_;
    std::array<Rgb, kCrtLevels * kPaletteRegisterCount> palette_{};
    std::array<int, kCrtLevels * kPaletteRegisterCount> brightness_{};
    // The picture the image shows, so that the next makes only what differs.
    Picture last_;
    bool drawn_ = false;
};

}  // namespace codedemo
