#include "outputs/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace codedemo {
namespace {

std::filesystem::path scratchDir() {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("codedemo_png_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

std::vector<std::uint8_t> readRgb(const std::string& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << image.message;
        return {};
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return rgb;
}

TEST(PngWriter, WritesThePictureBackExactly) {
    const auto dir = scratchDir();
    Picture picture;
    for (int v = 0; v < kPaletteRegisterCount; ++v)
        picture.colours[v] = {static_cast<std::uint8_t>(v * 17), static_cast<std::uint8_t>(v * 5),
                              static_cast<std::uint8_t>(255 - v)};
    for (std::size_t i = 0; i < picture.values.size(); ++i)
        picture.values[i] = static_cast<std::uint8_t>((i * 7 + i / 960) % kPaletteRegisterCount);
    RgbPicture expected;
    toRgb(picture, expected);
    const std::string path = (dir / "picture.png").string();
    writePng(path, picture);
    int width = 0, height = 0;
    const auto rgb = readRgb(path, width, height);
    EXPECT_EQ(width, kScreenWidth);
    EXPECT_EQ(height, kScreenHeight);
    EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), expected.begin(), expected.end()));

    const std::uint8_t tiny[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9, 1, 2, 3, 4, 5, 6};
    const std::string tinyPath = (dir / "tiny.png").string();
    writePngRgb(tinyPath, 3, 2, tiny);
    const auto back = readRgb(tinyPath, width, height);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(back, std::vector<std::uint8_t>(std::begin(tiny), std::end(tiny)));
    std::filesystem::remove_all(dir);
}

TEST(PngWriter, FailureNamesThePathAndTheReason) {
    const auto dir = scratchDir();
    const std::string missing = (dir / "no_such_dir" / "frame.png").string();
    try {
        writePng(missing, Picture{});
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(missing), std::string::npos) << message;
        EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
    }
    EXPECT_THROW(writePngRgb((dir / "empty.png").string(), 0, 10, nullptr), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(dir / "empty.png"));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace codedemo
