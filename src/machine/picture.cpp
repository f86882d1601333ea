#include "machine/picture.h"

#include <array>
#include <cstring>

namespace codedemo {

bool sameLook(const Page& aValues, const Palette& aColours, const Page& bValues,
              const Palette& bColours) {
    // shows[u][v]: value u under the first palette looks like value v under
    // the second.
    std::array<std::array<bool, kPaletteRegisterCount>, kPaletteRegisterCount> shows;
    bool aliases = false;
    bool equalValuesLookEqual = true;
    for (int u = 0; u < kPaletteRegisterCount; ++u)
        for (int v = 0; v < kPaletteRegisterCount; ++v) {
            shows[u][v] = aColours[u] == bColours[v];
            if (u == v) equalValuesLookEqual &= shows[u][v];
            if (u != v) aliases |= shows[u][v];
        }
    if (equalValuesLookEqual && !aliases)
        return std::memcmp(aValues.data(), bValues.data(), aValues.size()) == 0;

    // A palette that shows two values alike, or a changed palette: only the
    // pixels can tell. Where the values are equal eight at a time and equal
    // values look equal, the pixels need no look of their own.
    constexpr std::size_t kWord = sizeof(std::uint64_t);
    std::size_t i = 0;
    if (equalValuesLookEqual) {
        for (; i + kWord <= aValues.size(); i += kWord) {
            std::uint64_t x, y;
            std::memcpy(&x, &aValues[i], kWord);
            std::memcpy(&y, &bValues[i], kWord);
            if (x == y) continue;
            for (std::size_t j = i; j < i + kWord; ++j)
                if (!shows[aValues[j]][bValues[j]]) return false;
        }
    }
    for (; i < aValues.size(); ++i)
        if (!shows[aValues[i]][bValues[i]]) return false;
    return true;
}

bool samePicture(const Picture& a, const Picture& b) {
    return sameLook(a.values, a.colours, b.values, b.colours);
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
