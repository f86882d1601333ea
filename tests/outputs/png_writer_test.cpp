/*
 * Writes palette PNGs and reads them back with the support reader, comparing size, palette,
 * decoded colours and the stated pixel shape. Both forms of writePng are used, one taking a
 * Picture and one an IndexedImage of any size. The last test checks that a failure arrives as an
 * OutputFailure with path and reason, and that refused images leave no file.
 */
#include "outputs/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/shown_name.h"
#include "support/read_png.h"

namespace codedemo {
namespace {

// The process id keeps test processes running at the same time apart. Tests within one process
// share the directory, so each asks for it anew and removes it when done; create_directories
// accepts one that already exists.
std::filesystem::path scratchDir() {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("codedemo_png_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

TEST(PngWriter, PictureIsAPaletteImageOfItsColoursThatDecodesExactly) {
    const auto dir = scratchDir();
    Picture picture;
    // Blue falls by one from each register to the next, so up to 256 registers all differ and a
    // pixel with the wrong value shows in the decoded colours.
    for (int v = 0; v < kPaletteRegisterCount; ++v)
        picture.colours[v] = {static_cast<std::uint8_t>(v * 17), static_cast<std::uint8_t>(v * 5),
                              static_cast<std::uint8_t>(255 - v)};
    // The second term shifts the pattern by one every 960 pixels: before the modulo, pixel 1 gives
    // 7 and pixel 960 gives 6720 + 1.
    for (std::size_t i = 0; i < picture.values.size(); ++i)
        picture.values[i] = static_cast<std::uint8_t>((i * 7 + i / 960) % kPaletteRegisterCount);
    const std::string path = (dir / "picture.png").string();
    writePng(path, picture);
    const auto png = testing::readPngFile(path);
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->width, kScreenWidth);
    EXPECT_EQ(png->height, kScreenHeight);
    EXPECT_EQ(png->colourType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(png->bitDepth, 8);
    EXPECT_EQ(png->palette, std::vector<Rgb>(picture.colours.begin(), picture.colours.end()));
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole images.
    EXPECT_TRUE(png->rgb == testing::rgbOf(imageOf(picture)));
    // A pixel 5 wide and 6 high: 6 per unit across, 5 down, unit unknown.
    EXPECT_EQ(png->pixelsPerUnit, (std::array<std::uint32_t, 2>{6, 5}));
    EXPECT_EQ(png->unit, PNG_RESOLUTION_UNKNOWN);
    std::filesystem::remove_all(dir);
}

TEST(PngWriter, ImageOfAnySizeStatesItsPixelShape) {
    const auto dir = scratchDir();
    // The image is taken to fill a 4:3 screen, so pixels per unit across and down are as 3 x width
    // to 4 x height, in lowest terms. For 640x400 that is 1920 to 1600, or 6 to 5; for 3x2 it is 9
    // to 8.
    const struct {
        int width, height, colours;
        std::uint32_t across, down;
    } cases[] = {
        {640, 400, 32, 6, 5},  // doubled: the same shape
        {4, 3, 1, 1, 1},       // fills 4:3 with square pixels
        {3, 2, 256, 9, 8},     // 8 wide and 9 high
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(c.width) * c.height);
        // The 3x2 image has six pixels and so uses only six of its 256 colours, yet the whole
        // palette has to come back.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<std::uint8_t>((i * 31) % c.colours);
        std::vector<Rgb> palette(c.colours);
        for (int v = 0; v < c.colours; ++v)
            palette[v] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(255 - v), 7};
        const IndexedImage image{c.width, c.height, pixels.data(), palette.data(), c.colours};
        // The same name in each pass, so every image after the first replaces an existing file.
        const std::string path = (dir / "image.png").string();
        writePng(path, image);
        const auto png = testing::readPngFile(path);
        ASSERT_TRUE(png.has_value()) << c.width << "x" << c.height;
        EXPECT_EQ(png->width, c.width);
        EXPECT_EQ(png->height, c.height);
        EXPECT_EQ(png->palette, palette) << c.width << "x" << c.height;
        EXPECT_TRUE(png->rgb == testing::rgbOf(image)) << c.width << "x" << c.height;
        EXPECT_EQ(png->pixelsPerUnit, (std::array<std::uint32_t, 2>{c.across, c.down}))
            << c.width << "x" << c.height;
    }
    std::filesystem::remove_all(dir);
}

TEST(PngWriter, FailureNamesThePathAndTheReason) {
    const auto dir = scratchDir();
    const std::string missing = (dir / "no_such_dir" / "frame.png").string();
    try {
        writePng(missing, Picture{});
        // Reached only when writePng returns; without it a missing error would pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const OutputFailure& e) {
        const std::string message = cannotWrite(e);
        EXPECT_NE(message.find(missing), std::string::npos) << message;
        EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
    }
    // A valid pixel and colour, so that the zero width is the only thing wrong with the first
    // image. The second has a size but no palette.
    const std::uint8_t pixel = 0;
    const Rgb black{};
    EXPECT_THROW(writePng((dir / "empty.png").string(), IndexedImage{0, 10, &pixel, &black, 1}),
                 OutputFailure);
    EXPECT_THROW(writePng((dir / "empty.png").string(), IndexedImage{1, 1, &pixel, nullptr, 0}),
                 OutputFailure);
    EXPECT_FALSE(std::filesystem::exists(dir / "empty.png"));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace codedemo
