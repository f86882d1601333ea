#include "pictures/scaled_view.h"

#include <gtest/gtest.h>

#include <vector>

namespace codedemo {
namespace {

Picture numbered() {
    Picture p;
    for (int i = 0; i < kPixelCount; ++i)
        p.values[i] = static_cast<std::uint8_t>((i % kScreenWidth + i / kScreenWidth * 3) % 16);
    p.colours[3] = {1, 2, 3};
    return p;
}

// Every stored pixel shows the display pixel under its centre: at a whole
// multiple each display pixel becomes a block of one colour, at any other
// size rows and columns repeat as evenly as they can.
TEST(ScaledView, EachStoredPixelShowsTheDisplayPixelUnderIt) {
    const Picture picture = numbered();
    struct Case {
        int width, height;
    };
    for (const Case c : {Case{1600, 1200}, Case{640, 400}, Case{333, 201}, Case{1, 1}}) {
        ScaledView view(c.width, c.height);
        ASSERT_EQ(view.width(), c.width);
        ASSERT_EQ(view.height(), c.height);
        const IndexedImage image = view.view(picture);
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        EXPECT_EQ(image.palette, picture.colours.data());
        EXPECT_EQ(image.paletteSize, kPaletteRegisterCount);
        const std::vector<int> columns = spreadLines(c.width, kScreenWidth);
        const std::vector<int> rows = spreadLines(c.height, kScreenHeight);
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                wrong += image.pixels[y * c.width + x] !=
                         picture.values[rows[y] * kScreenWidth + columns[x]];
        EXPECT_EQ(wrong, 0) << c.width << "x" << c.height;
    }
    // A block of 5x6 at the default video size.
    ScaledView video(1600, 1200);
    const IndexedImage big = video.view(picture);
    for (int y = 6 * 7; y < 6 * 8; ++y)
        for (int x = 5 * 11; x < 5 * 12; ++x)
            EXPECT_EQ(big.pixels[y * 1600 + x], picture.values[7 * kScreenWidth + 11]);
}

TEST(ScaledView, TheDisplaysOwnSizeIsThePictureItself) {
    const Picture picture = numbered();
    ScaledView view(kScreenWidth, kScreenHeight);
    EXPECT_EQ(view.view(picture).pixels, picture.values.data());
}

}  // namespace
}  // namespace codedemo
