// A PNG file read back, for tests that check what was written: decoded as a
// viewer decodes it (libpng), and its header, palette and pixel shape as
// the file states them (read chunk by chunk, apart from libpng).
#pragma once

#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/picture.h"
#include "pictures/indexed_image.h"

namespace codedemo::testing {

// Null when the file is no readable 320x200 PNG.
inline std::unique_ptr<RgbPicture> readPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return nullptr;
    image.format = PNG_FORMAT_RGB;
    auto picture = std::make_unique<RgbPicture>();
    const bool sized = image.width == kScreenWidth && image.height == kScreenHeight;
    if (!sized || !png_image_finish_read(&image, nullptr, picture->data(), 0, nullptr)) {
        png_image_free(&image);
        return nullptr;
    }
    return picture;
}

struct PngFile {
    int width = 0, height = 0;
    int bitDepth = 0, colourType = -1;  // as IHDR gives them (3: palette)
    std::vector<Rgb> palette;           // PLTE
    // pHYs: pixels per unit across and down, and the unit (0: unknown).
    std::optional<std::array<std::uint32_t, 2>> pixelsPerUnit;
    int unit = -1;
    std::vector<std::uint8_t> rgb;  // decoded, row-major triples
};

// Nullopt when the file is no readable PNG.
inline std::optional<PngFile> readPngFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    static const std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (bytes.size() < 8 || !std::equal(kSignature, kSignature + 8, bytes.begin()))
        return std::nullopt;
    auto word = [&](std::size_t at) {
        return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
               (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
    };
    PngFile png;
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = word(at);
        const std::string type(bytes.begin() + at + 4, bytes.begin() + at + 8);
        const std::size_t data = at + 8;
        if (data + length + 4 > bytes.size()) return std::nullopt;
        if (type == "IHDR") {
            png.width = static_cast<int>(word(data));
            png.height = static_cast<int>(word(data + 4));
            png.bitDepth = bytes[data + 8];
            png.colourType = bytes[data + 9];
        } else if (type == "PLTE") {
            for (std::size_t i = 0; i + 3 <= length; i += 3)
                png.palette.push_back({bytes[data + i], bytes[data + i + 1], bytes[data + i + 2]});
        } else if (type == "pHYs") {
            png.pixelsPerUnit = {word(data), word(data + 4)};
            png.unit = bytes[data + 8];
        }
        at = data + length + 4;
    }

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    png.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return png;
}

// What a picture looks like once decoded, to compare with a file read back.
inline std::unique_ptr<RgbPicture> rgbOf(const Picture& picture) {
    auto rgb = std::make_unique<RgbPicture>();
    toRgb(picture, *rgb);
    return rgb;
}

// An image as a viewer sees it: row-major RGB triples.
inline std::vector<std::uint8_t> rgbOf(const IndexedImage& image) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(image.width) * image.height * 3);
    for (int i = 0; i < image.width * image.height; ++i) {
        const Rgb c = image.palette[image.pixels[i]];
        rgb.push_back(c.red);
        rgb.push_back(c.green);
        rgb.push_back(c.blue);
    }
    return rgb;
}

}  // namespace codedemo::testing
