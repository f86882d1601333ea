// Reading colours off recorded pictures, for the finale's tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "machine/display.h"

namespace codedemo::testing {

using Rgb = std::array<std::uint8_t, 3>;

inline Rgb rgbAt(const Picture& picture, int x, int y) {
    const std::size_t i = 3 * static_cast<std::size_t>(y * kScreenWidth + x);
    return {picture[i], picture[i + 1], picture[i + 2]};
}

// How a pixel value looks with the palette the display starts with.
inline Rgb standardRgb(int colour) {
    const DacEntry& e = standardColours()[colour];
    return {expandComponent(e.red), expandComponent(e.green), expandComponent(e.blue)};
}

}  // namespace codedemo::testing
