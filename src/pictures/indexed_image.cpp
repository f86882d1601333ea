#include "pictures/indexed_image.h"

#include <numeric>

namespace codedemo {

PixelAspect pixelAspect(int imageWidth, int imageHeight) {
    // A pixel is (4 / width) wide and (3 / height) high: 4 * height : 3 * width.
    const long long w = 4LL * imageHeight, h = 3LL * imageWidth;
    const long long d = std::gcd(w, h);
    if (d == 0) return {};
    return {static_cast<int>(w / d), static_cast<int>(h / d)};
}

std::vector<int> spreadLines(int outputLength, int sourceLength) {
    std::vector<int> lines(outputLength > 0 ? outputLength : 0);
    // Output line i shows the source line under its centre.
    for (int i = 0; i < outputLength; ++i)
        lines[i] = static_cast<int>((2LL * i + 1) * sourceLength / (2LL * outputLength));
    return lines;
}

}  // namespace codedemo
