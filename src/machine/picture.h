// A picture as the monitor showed it, kept in the display's own terms: the
// visual page's colour values and the colour each value showed. That is a
// quarter of the bytes of an RGB picture, and every output that stores a
// palette (PNG, GIF) or converts per colour (window, video) needs nothing
// more.
#pragma once

#include <array>
#include <cstdint>

namespace codedemo {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kPixelCount = kScreenWidth * kScreenHeight;
constexpr int kPaletteRegisterCount = 16;

using Page = std::array<std::uint8_t, kPixelCount>;

// A colour at 8 bits per component.
struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};

// What each of the 16 colour values showed.
using Palette = std::array<Rgb, kPaletteRegisterCount>;

struct Picture {
    Page values{};  // 0..15, row-major
    Palette colours{};

    Rgb at(int index) const { return colours[values[index]]; }
    Rgb at(int x, int y) const { return at(y * kScreenWidth + x); }
};

// Two pictures are the same when every pixel shows the same colour, however
// the values and palettes that make them differ.
bool samePicture(const Picture& a, const Picture& b);
// The same for pictures given as their parts.
bool sameLook(const Page& aValues, const Palette& aColours, const Page& bValues,
              const Palette& bColours);

// 320x200 picture, 8 bits per component, row-major RGB triples.
using RgbPicture = std::array<std::uint8_t, kPixelCount * 3>;

void toRgb(const Picture& picture, RgbPicture& out);

}  // namespace codedemo
