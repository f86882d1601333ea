// Where the picture goes in the window: whole-pixel multiples of the
// monitor's shape when they fit, the largest fit otherwise, centred; and how
// its rows are scaled into the window's pixels, exactly or with the look.
#include "frontends/window/window_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "pictures/indexed_image.h"

namespace codedemo {
namespace {

struct PlacementCase {
    int outputW, outputH;
    bool square;
    PictureRect expected;
};

TEST(WindowPlacement, IntegerMultiplesWhenTheyFitOtherwiseTheLargestFit) {
    const PlacementCase cases[] = {
        {960, 720, false, {0, 0, 960, 720}},        // the default window
        {1000, 750, false, {20, 15, 960, 720}},     // a little larger: bars, no fraction
        {1920, 1080, false, {320, 60, 1280, 960}},  // wide screen: bars at the sides
        {1280, 1024, false, {0, 32, 1280, 960}},
        {320, 240, false, {0, 0, 320, 240}},
        {200, 150, false, {0, 0, 200, 150}},  // smaller than one: keeps the shape
        {300, 100, false, {83, 0, 133, 100}},
        {640, 400, true, {0, 0, 640, 400}},  // square pixels: 320x200 shape
        {1280, 1024, true, {0, 112, 1280, 800}},
        {0, 0, false, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        PictureRect r = placePicture(c.outputW, c.outputH, c.square);
        EXPECT_EQ(r.x, c.expected.x) << c.outputW << "x" << c.outputH;
        EXPECT_EQ(r.y, c.expected.y) << c.outputW << "x" << c.outputH;
        EXPECT_EQ(r.w, c.expected.w) << c.outputW << "x" << c.outputH;
        EXPECT_EQ(r.h, c.expected.h) << c.outputW << "x" << c.outputH;
    }
}

}  // namespace
}  // namespace codedemo

namespace codedemo {
namespace {

// Every way a row is scaled (its own width two pixels at a time, whole
// multiples, any other width) gives what the plain nearest-neighbour
// look-up gives, and writes no pixel past the row.
TEST(WindowRowScaling, EachWidthShowsTheNearestSourcePixelsColour) {
    std::array<std::uint32_t, kPaletteRegisterCount> pixels;
    for (int v = 0; v < kPaletteRegisterCount; ++v) pixels[v] = 0x010203u * (v + 1) + 0xff000000u;
    const RowColours colours(pixels);
    std::array<std::uint8_t, kScreenWidth> values;
    for (int x = 0; x < kScreenWidth; ++x) values[x] = (x * 7 + x / 3) % kPaletteRegisterCount;
    for (int width : {320, 640, 960, 1280, 1000, 213, 1}) {
        const std::vector<int> columns = spreadLines(width, kScreenWidth);
        std::vector<std::uint32_t> out(width + 1, 0xdeadbeefu);
        scaleRow(values.data(), colours, columns, out.data());
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(out[x], pixels[values[columns[x]]]) << "width " << width << " at " << x;
        EXPECT_EQ(out[width], 0xdeadbeefu) << "width " << width;
    }
}

}  // namespace
}  // namespace codedemo

namespace codedemo {
namespace {

// The look in the window is painted row by row: after each image the area
// shows it whole, though only rows that differ from the last were painted,
// and a change of colours or a whole repaint paints every row.
TEST(WindowHeldImage, PaintsTheRowsThatDifferAndAllOnNewColours) {
    constexpr int kW = 5, kH = 4, kPitch = 7;
    std::vector<Rgb> palette = {{0, 0, 0}, {10, 20, 30}, {200, 100, 50}};
    std::array<std::uint32_t, 256> pixels{};
    for (int i = 0; i < 3; ++i) pixels[i] = 0x100u * (i + 1);
    std::vector<std::uint8_t> indices(kW * kH);
    for (int i = 0; i < kW * kH; ++i) indices[i] = i % 3;
    std::vector<std::uint32_t> area(kPitch * kH, 0xdeadbeefu);
    auto image = [&] {
        return IndexedImage{kW, kH, indices.data(), palette.data(), int(palette.size())};
    };
    auto expectShows = [&](const char* when) {
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x)
                ASSERT_EQ(area[y * kPitch + x], pixels[indices[y * kW + x]])
                    << when << " at " << x << "," << y;
            EXPECT_EQ(area[y * kPitch + kW], 0xdeadbeefu) << when << ": past row " << y;
        }
    };
    HeldImage held;
    held.paint(image(), pixels, false, area.data(), kPitch);
    expectShows("first image");

    // Row 2 changes; row 0 is marked to show it is not painted again.
    indices[2 * kW + 1] = 2;
    area[0] = 1;
    held.paint(image(), pixels, false, area.data(), kPitch);
    EXPECT_EQ(area[0], 1u) << "an unchanged row was painted again";
    area[0] = pixels[indices[0]];
    expectShows("one row changed");

    palette[1] = {11, 21, 31};
    pixels[1] = 0x777u;
    area[0] = 1;
    held.paint(image(), pixels, false, area.data(), kPitch);
    expectShows("new colours");

    area[kPitch * 3] = 1;
    held.paint(image(), pixels, true, area.data(), kPitch);
    expectShows("whole");
}

}  // namespace
}  // namespace codedemo

#include <SDL.h>

#include <cstdlib>

#include "pictures/crt_view.h"

namespace codedemo {
namespace {

// The look in a window on SDL's dummy video driver, whose pixels can be read
// back: after a resize that keeps the picture's size the window's pixels are
// new, and the next picture must paint all of the look, not only the rows
// that changed.
class WindowScreenLook : public ::testing::Test {
  protected:
    void SetUp() override { setenv("SDL_VIDEODRIVER", "dummy", 1); }
    void TearDown() override { unsetenv("SDL_VIDEODRIVER"); }

    // The screen's one window (SDL numbers windows from 1).
    static SDL_Window* onlyWindow() {
        for (Uint32 id = 1; id < 64; ++id)
            if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
        return nullptr;
    }

    // How many pixels of the picture's area at (x, y) differ from the look
    // of `picture` drawn whole.
    static int differsFromLook(SDL_Window* window, const Picture& picture, int x, int y) {
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        CrtView view(640, 480);
        const IndexedImage image = view.view(picture);
        int differ = 0;
        for (int row = 0; row < image.height; ++row) {
            const auto* out =
                reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) +
                                                (y + row) * surface->pitch) +
                x;
            for (int col = 0; col < image.width; ++col) {
                const Rgb& c = image.palette[image.pixels[row * image.width + col]];
                if (out[col] != SDL_MapRGB(surface->format, c.red, c.green, c.blue)) ++differ;
            }
        }
        return differ;
    }
};

TEST_F(WindowScreenLook, ANewPictureAfterAResizePaintsTheWholeLook) {
    WindowOptions options;
    options.scale = 2;  // 640x480: room for scanlines
    options.crt = true;
    WindowSystem system;
    WindowScreen screen(system, options);
    SDL_Window* window = onlyWindow();
    ASSERT_NE(window, nullptr);

    auto picture = std::make_unique<Picture>();
    for (int i = 0; i < kPixelCount; ++i) picture->values[i] = (i * 7 + i / 320) % 16;
    for (int v = 0; v < kPaletteRegisterCount; ++v)
        picture->colours[v] = {std::uint8_t(v * 16), std::uint8_t(255 - v * 8),
                               std::uint8_t(v * 5)};
    screen.show(*picture);
    EXPECT_EQ(differsFromLook(window, *picture, 0, 0), 0) << "the first picture";

    // A little larger: the picture keeps its 640x480, centred.
    SDL_SetWindowSize(window, 660, 500);
    picture->values[100 * kScreenWidth + 5] ^= 1;
    screen.show(*picture);
    EXPECT_EQ(differsFromLook(window, *picture, 10, 10), 0) << "after the resize";
}

}  // namespace
}  // namespace codedemo
