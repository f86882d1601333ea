#include "pictures/crt_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace codedemo {
namespace {

constexpr std::uint8_t kBlack = 0, kWhite = 15, kBlue = 1;

Picture blackPicture() {
    Picture p;
    for (int v = 0; v < kPaletteRegisterCount; ++v)
        p.colours[v] = {std::uint8_t(v * 17), std::uint8_t(v * 17), std::uint8_t(v * 17)};
    p.colours[kBlack] = {0, 0, 0};
    p.colours[kBlue] = {0, 0, 170};
    return p;
}

// What an image pixel shows: the picture value it came from and its
// intensity (0 the colour itself).
struct Shown {
    int value, level;
    bool operator==(const Shown&) const = default;
};
Shown shownAt(const IndexedImage& image, int x, int y) {
    const int index = image.pixels[y * image.width + x];
    return {index % kPaletteRegisterCount, index / kPaletteRegisterCount};
}

std::string sizeName(int w, int h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

TEST(CrtView, IsTheSizeAskedForWithinItsPalette) {
    Picture picture = blackPicture();
    for (int i = 0; i < kPixelCount; ++i) picture.values[i] = static_cast<std::uint8_t>(i * 7 % 16);
    for (auto [w, h] : std::vector<std::pair<int, int>>{
             {1600, 1200}, {960, 720}, {320, 400}, {1001, 401}, {100, 2400}}) {
        CrtView view(w, h);
        EXPECT_EQ(view.width(), w);
        EXPECT_EQ(view.height(), h);
        const IndexedImage image = view.view(picture);
        ASSERT_EQ(image.width, w);
        ASSERT_EQ(image.height, h);
        EXPECT_EQ(image.paletteSize, kCrtLevels * kPaletteRegisterCount);
        EXPECT_LE(image.paletteSize, 256);
        // The first 16 entries are the picture's own colours; the others
        // the same colours dimmer.
        for (int v = 0; v < kPaletteRegisterCount; ++v) {
            EXPECT_EQ(image.palette[v], picture.colours[v]);
            for (int level = 1; level < kCrtLevels; ++level) {
                const Rgb& brighter = image.palette[(level - 1) * kPaletteRegisterCount + v];
                EXPECT_LT(image.palette[level * kPaletteRegisterCount + v].blue,
                          std::max<int>(brighter.blue, 1));
            }
        }
        int highest = 0;
        for (int i = 0; i < w * h; ++i) highest = std::max<int>(highest, image.pixels[i]);
        EXPECT_LT(highest, image.paletteSize) << sizeName(w, h);
    }
}

TEST(CrtView, NeedsTwoRowsPerPictureLine) {
    for (auto [w, h] : std::vector<std::pair<int, int>>{{320, 200}, {1600, 399}, {0, 1200}}) {
        EXPECT_FALSE(crtFits(w, h)) << sizeName(w, h);
        EXPECT_THROW(CrtView(w, h), std::invalid_argument) << sizeName(w, h);
    }
    EXPECT_TRUE(crtFits(320, 400));
    EXPECT_TRUE(crtFits(1, 400));
}

// One white pixel on black at 5x6 output pixels per picture pixel: its
// line's rows are shoulder, core, core, core, shoulder, gap; the gaps on
// either side and the edge columns of its dark neighbours glow with it,
// and nothing else is lit.
TEST(CrtView, ScanlinesAndGlowAroundALitPixel) {
    Picture picture = blackPicture();
    const int px = 10, py = 10;
    picture.values[py * kScreenWidth + px] = kWhite;
    CrtView view(1600, 1200);
    const IndexedImage image = view.view(picture);
    auto expected = [&](int x, int y) -> Shown {
        const int column = x / 5, line = y / 6, row = y % 6;
        const int level = row == 5 ? 2 : (row == 0 || row == 4) ? 1 : 0;
        const bool lineLit = line == py, gapAboveLit = line == py - 1 && row == 5;
        if (column == px && (lineLit || gapAboveLit)) return {kWhite, level};
        // The facing edges of the pixels beside it, in the lit rows.
        const bool facing = (column == px - 1 && x % 5 == 4) || (column == px + 1 && x % 5 == 0);
        if (lineLit && row < 5 && facing) return {kWhite, 2};
        return {kBlack, level};
    };
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(shownAt(image, x, y), expected(x, y)) << x << "," << y;
    for (int y = 0; y < image.height; y += 7)
        for (int x = 100; x < image.width; x += 3) ASSERT_EQ(shownAt(image, x, y).value, kBlack);
}

// A lit area stays lit to its edges: only its rows carry the scanlines,
// and a gap between two colours glows with the brighter; a dark pixel
// beside a brighter one takes its glow only where that is brighter than
// its own colour.
TEST(CrtView, GapsTakeTheBrighterLineAndEdgesOnlyBrighten) {
    Picture picture = blackPicture();
    for (int x = 0; x < kScreenWidth; ++x) {
        for (int y = 0; y < 100; ++y) picture.values[y * kScreenWidth + x] = kBlue;
        for (int y = 100; y < kScreenHeight; ++y) picture.values[y * kScreenWidth + x] = kWhite;
    }
    // 960x720: three columns per pixel, three or four rows per line.
    CrtView view(960, 720);
    const IndexedImage image = view.view(picture);
    const std::vector<int> lines = spreadLines(720, kScreenHeight);
    for (int y = 0; y < 720; ++y) {
        const bool gap = y + 1 == 720 || lines[y + 1] != lines[y];
        const int value = gap && lines[y] == 99 ? kWhite : lines[y] < 100 ? kBlue : kWhite;
        const Shown first = shownAt(image, 0, y);
        EXPECT_EQ(first.value, value) << y;
        EXPECT_EQ(first.level == 2, gap) << y;
        for (int x = 1; x < 960; ++x) ASSERT_EQ(shownAt(image, x, y), first) << x << "," << y;
    }
}

// Sizes that are not whole multiples: every picture line still gets lit
// rows and exactly one gap row at its bottom.
TEST(CrtView, EveryLineHasLitRowsAndOneGapAtAnySize) {
    Picture picture = blackPicture();
    picture.values.fill(kWhite);
    for (int h : {400, 401, 599, 720, 1080, 1200}) {
        CrtView view(8, h);
        const IndexedImage image = view.view(picture);
        const std::vector<int> lines = spreadLines(h, kScreenHeight);
        std::vector<int> lit(kScreenHeight), gaps(kScreenHeight);
        for (int y = 0; y < h; ++y) {
            const bool gap = shownAt(image, 0, y).level == 2;
            if (gap) {
                EXPECT_TRUE(y + 1 == h || lines[y + 1] != lines[y]) << h << ": row " << y;
            }
            ++(gap ? gaps : lit)[lines[y]];
        }
        for (int line = 0; line < kScreenHeight; ++line) {
            EXPECT_GE(lit[line], 1) << h << ": line " << line;
            EXPECT_EQ(gaps[line], 1) << h << ": line " << line;
        }
    }
}

// One view shown picture after picture makes the same image as a fresh
// view of each: no row kept from an earlier picture is stale.
TEST(CrtView, APictureAfterAnotherIsDrawnAsIfAlone) {
    Picture picture = blackPicture();
    for (int i = 0; i < kPixelCount; ++i)
        picture.values[i] = static_cast<std::uint8_t>((i * 7 + i / 97) % 16);
    auto setPixel = [](int x, int y, int v) {
        return [=](Picture& p) { p.values[y * kScreenWidth + x] = static_cast<std::uint8_t>(v); };
    };
    const std::vector<std::function<void(Picture&)>> changes = {
        [](Picture&) {},           // the same picture again
        setPixel(40, 50, kWhite),  // a line and the gap above it
        setPixel(319, 0, kBlack),  // the first line
        setPixel(0, 199, kWhite),  // the last line and its own gap
        [](Picture& p) {
            p.colours[3] = {255, 0, 0};
        },  // only the palette
        [](Picture& p) { p.values.fill(kBlue); },
        setPixel(5, 120, kBlack),
    };
    for (auto [w, h] : std::vector<std::pair<int, int>>{{960, 720}, {1600, 1200}}) {
        CrtView reused(w, h);
        Picture p = picture;
        for (std::size_t step = 0; step < changes.size(); ++step) {
            changes[step](p);
            const IndexedImage again = reused.view(p);
            CrtView fresh(w, h);
            const IndexedImage alone = fresh.view(p);
            ASSERT_EQ(std::memcmp(again.pixels, alone.pixels, std::size_t(w) * h), 0)
                << sizeName(w, h) << ", step " << step;
            for (int i = 0; i < alone.paletteSize; ++i)
                ASSERT_EQ(again.palette[i], alone.palette[i])
                    << sizeName(w, h) << ", step " << step;
        }
    }
}

}  // namespace
}  // namespace codedemo
