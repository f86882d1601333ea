// A PNG file read back as a picture, for tests that check what was written.
#pragma once

#include <png.h>

#include <memory>
#include <string>

#include "machine/display.h"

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

// What a picture looks like once decoded, to compare with a file read back.
inline std::unique_ptr<RgbPicture> rgbOf(const Picture& picture) {
    auto rgb = std::make_unique<RgbPicture>();
    toRgb(picture, *rgb);
    return rgb;
}

}  // namespace codedemo::testing
