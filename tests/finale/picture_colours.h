// Reading colours off recorded pictures, for the finale's tests.
#pragma once

#include "machine/display.h"

namespace codedemo::testing {

inline Rgb rgbAt(const Picture& picture, int x, int y) {
    return picture.at(x, y);
}

// How a pixel value looks with the palette the display starts with.
inline Rgb standardRgb(int colour) {
    const DacEntry& e = standardColours()[colour];
    return {expandComponent(e.red), expandComponent(e.green), expandComponent(e.blue)};
}

}  // namespace codedemo::testing
