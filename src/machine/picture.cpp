#include "machine/picture.h"

#include <cstring>

namespace codedemo {

namespace {

std::size_t firstDifference(const Page& a, const Page& b) {
    // memcmp first: some C++ libraries compare arrays a byte at a time, and
    // most pictures differ from the last one within their first rows.
    if (std::memcmp(a.data(), b.data(), a.size()) == 0) return a.size();
    std::size_t i = 0;
    while (a[i] == b[i]) ++i;
    return i;
}

}  // namespace

bool samePicture(const Picture& a, const Picture& b) {
    // With equal palettes, pixels before the first differing value show the
    // same colours; otherwise every pixel has to be looked at.
    std::size_t i = a.colours == b.colours ? firstDifference(a.values, b.values) : 0;
    for (; i < a.values.size(); ++i)
        if (!(a.at(static_cast<int>(i)) == b.at(static_cast<int>(i)))) return false;
    return true;
}

void toRgb(const Picture& picture, RgbPicture& out) {
    std::uint8_t* rgb = out.data();
    for (std::uint8_t value : picture.values) {
        const Rgb& c = picture.colours[value];
        *rgb++ = c.red;
        *rgb++ = c.green;
        *rgb++ = c.blue;
    }
}

}  // namespace codedemo
