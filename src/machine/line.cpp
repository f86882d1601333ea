// Lines between two points, drawn on the active page.
//
// The ends are converted to whole numbers as every real handed to the
// machine is: rounded to nearest with halves to even, into the 16-bit range
// -32768..32767, and an end outside that range (or NaN) is an Overflow. A
// line is therefore at most 65,535 steps long, and a plain stepper that
// walks all of its steps and drops those off the page is both exact and
// quick enough.
//
// Exactness. Let the line run from (u0, v0) along its major axis u, the one
// with the larger distance D = |u1 - u0|, with the smaller distance
// d = |v1 - v0| along the minor axis v. Step i = 0..D puts the pixel
//     (u0 + su*i, v0 + sv*f(i)),  f(i) = floor((2*i*d + D) / (2*D)),
// that is i*d/D rounded to nearest with ties away from the first end; f(0) = 0
// and f(D) = d, so both ends are drawn. The stepper holds the remainder
// e(i) = (2*i*d + D) mod 2D, starting at e(0) = D. Going from i to i + 1 adds
// 2d to the numerator, and as 2d <= 2D the quotient f grows by one exactly
// when e + 2d reaches 2D, which then wraps e by 2D. Every quantity stays
// below 4 * 65,536, so int arithmetic is exact.
#include <cmath>
#include <cstdlib>

#include "machine/display.h"
#include "machine/fault.h"

namespace codedemo {

namespace {

int lineEnd(double c) {
    const double r = std::nearbyint(c);
    if (!(r >= -32768.0 && r <= 32767.0)) throw Fault(kOverflow);
    return static_cast<int>(r);
}

void plot(Page& page, int x, int y, std::uint8_t value) {
    if (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight)
        page[y * kScreenWidth + x] = value;
}

}  // namespace

void Display::drawLine(double x1, double y1, double x2, double y2, int colour) {
    int x = lineEnd(x1), y = lineEnd(y1);
    const int xEnd = lineEnd(x2), yEnd = lineEnd(y2);
    const std::uint8_t value =
        colour == -1 ? static_cast<std::uint8_t>(foreground_) : drawingColour(colour);

    const int dx = std::abs(xEnd - x), dy = std::abs(yEnd - y);
    const int sx = xEnd >= x ? 1 : -1, sy = yEnd >= y ? 1 : -1;
    const bool xMajor = dx >= dy;
    const int major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    int& u = xMajor ? x : y;
    int& v = xMajor ? y : x;
    const int su = xMajor ? sx : sy, sv = xMajor ? sy : sx;

    int remainder = major;
    for (int i = 0; i <= major; ++i) {
        plot(activeRef(), x, y, value);
        u += su;
        remainder += 2 * minor;
        if (remainder >= 2 * major) {
            remainder -= 2 * major;
            v += sv;
        }
    }
    changed();
}

}  // namespace codedemo
