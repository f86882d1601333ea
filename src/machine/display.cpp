#include "machine/display.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/fault.h"
#include "machine/font.h"

namespace codedemo {
namespace {

constexpr int kMaxColour = 15;
constexpr int kScrollRows = 24;

// 6-bit levels of the standard colours.
constexpr std::uint8_t kOff = 0, kDim = 21, kHalf = 42, kFull = 63;

constexpr std::array<DacEntry, 16> kStandardColours = {{
    {kOff, kOff, kOff},     // black
    {kOff, kOff, kHalf},    // blue
    {kOff, kHalf, kOff},    // green
    {kOff, kHalf, kHalf},   // cyan
    {kHalf, kOff, kOff},    // red
    {kHalf, kOff, kHalf},   // magenta
    {kHalf, kDim, kOff},    // brown
    {kHalf, kHalf, kHalf},  // light grey
    {kDim, kDim, kDim},     // dark grey
    {kDim, kDim, kFull},    // light blue
    {kDim, kFull, kDim},    // light green
    {kDim, kFull, kFull},   // light cyan
    {kFull, kDim, kDim},    // light red
    {kFull, kDim, kFull},   // light magenta
    {kFull, kFull, kDim},   // yellow
    {kFull, kFull, kFull},  // white
}};

// Pixel values 0..7 go to DAC entries 0..7, values 8..15 to entries 16..23.
constexpr std::uint8_t defaultPaletteRegister(int value) {
    return static_cast<std::uint8_t>(value < 8 ? value : value + 8);
}

void fault() {
    throw Fault(kIllegalFunctionCall);
}

void requirePage(int page) {
    if (page < 0 || page >= kPageCount) {
        fault();
    }
}

// A drawing colour: negative ones are refused, values above 15 draw as 15.
std::uint8_t drawingColour(int colour) {
    if (colour < 0) {
        fault();
    }
    return static_cast<std::uint8_t>(std::min(colour, kMaxColour));
}

// The pixel index of a point rounded halves to even, or -1 off the page.
// The range test is made in double so that no magnitude (nor NaN) ever
// reaches an integer conversion.
int pixelIndex(double x, double y) {
    const double px = std::nearbyint(x);
    const double py = std::nearbyint(y);
    if (!(px >= 0.0 && px < kScreenWidth && py >= 0.0 && py < kScreenHeight)) {
        return -1;
    }
    return static_cast<int>(py) * kScreenWidth + static_cast<int>(px);
}

// ---- Lines ---------------------------------------------------------------
//
// A line between the rounded ends (u0, v0) and (u0 + su*dMajor, v0 + sv*dMinor)
// along its major axis u takes the steps i = 0..dMajor and puts the pixel
// u = u0 + su*i, v = v0 + sv*f(i), where f(i) = floor((2*i*dMinor + dMajor) /
// (2*dMajor)), which is i*dMinor/dMajor rounded to nearest with ties taken
// away from the first end. Both ends are therefore always drawn. The steps
// that land on the page form one interval, which is computed directly, so
// the work follows the visible part of the line and not its length.

__extension__ typedef __int128 Wide;

// Up to this magnitude the tracer's 128-bit arithmetic is exact.
constexpr double kExactLimit = 1152921504606846976.0;  // 2^60
// Ends beyond it are first brought in to where the line meets this box
// around the page, or dropped with the part of the line outside it.
constexpr double kBoxLimit = 1099511627776.0;  // 2^40
// A far end counts as brought in once it is this close.
constexpr double kNearLimit = 2 * kBoxLimit;

Wide floorDiv(Wide a, Wide b) {  // b > 0
    const Wide q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

Wide ceilDiv(Wide a, Wide b) {  // b > 0
    const Wide q = a / b;
    return (a % b != 0 && a > 0) ? q + 1 : q;
}

struct StepRange {
    Wide first, last;  // empty when first > last
};

// Steps i for which lo <= start + sign*i <= hi.
StepRange stepsWithin(Wide start, int sign, Wide lo, Wide hi) {
    return sign > 0 ? StepRange{lo - start, hi - start} : StepRange{start - hi, start - lo};
}

StepRange intersect(StepRange a, StepRange b) {
    return {std::max(a.first, b.first), std::min(a.last, b.last)};
}

struct Axis {
    std::int64_t start;  // rounded coordinate of the first end
    std::int64_t delta;  // absolute distance to the second end
    int sign;            // direction towards the second end
    int size;            // page extent along this axis
    int stride;          // pixel index distance of one unit
};

void traceLine(Page& page, const Axis& major, const Axis& minor, std::uint8_t value) {
    const Wide twiceMajor = Wide{2} * major.delta;
    const Wide twiceMinor = Wide{2} * minor.delta;

    StepRange steps =
        intersect({0, major.delta}, stepsWithin(major.start, major.sign, 0, major.size - 1));
    // The minor offsets f(i) that stay on the page, turned into steps.
    const StepRange offsets = stepsWithin(minor.start, minor.sign, 0, minor.size - 1);
    if (minor.delta == 0) {
        if (offsets.first > 0 || offsets.last < 0) {
            return;
        }
    } else {
        // f(i) >= m  <=>  2*i*dMinor + dMajor >= 2*dMajor*m
        // f(i) <= m  <=>  2*i*dMinor + dMajor <= 2*dMajor*(m + 1) - 1
        steps = intersect(
            steps, {ceilDiv(twiceMajor * offsets.first - major.delta, twiceMinor),
                    floorDiv(twiceMajor * (offsets.last + 1) - 1 - major.delta, twiceMinor)});
    }
    if (steps.first > steps.last) {
        return;
    }

    const Wide numerator = twiceMinor * steps.first + major.delta;
    const Wide offset = numerator / twiceMajor;
    // Within the page both coordinates are small; the error term stays
    // below 2*dMajor, which fits 64 bits for every end the tracer accepts.
    std::int64_t error = static_cast<std::int64_t>(numerator % twiceMajor);
    const std::int64_t errorStep = static_cast<std::int64_t>(twiceMinor);
    const std::int64_t errorWrap = static_cast<std::int64_t>(twiceMajor);
    const int u = static_cast<int>(major.start + major.sign * steps.first);
    const int v = static_cast<int>(minor.start + minor.sign * offset);
    std::uint8_t* pixel = page.data() + u * major.stride + v * minor.stride;
    const int majorStep = major.sign * major.stride;
    const int minorStep = minor.sign * minor.stride;
    for (Wide count = steps.last - steps.first; count >= 0; --count) {
        *pixel = value;
        pixel += majorStep;
        error += errorStep;
        if (error >= errorWrap) {
            error -= errorWrap;
            pixel += minorStep;
        }
    }
}

void rasterLine(Page& page, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                std::uint8_t value) {
    const Axis x{x0, x1 >= x0 ? x1 - x0 : x0 - x1, x1 >= x0 ? 1 : -1, kScreenWidth, 1};
    const Axis y{y0, y1 >= y0 ? y1 - y0 : y0 - y1, y1 >= y0 ? 1 : -1, kScreenHeight, kScreenWidth};
    if (x.delta == 0 && y.delta == 0) {
        if (x0 >= 0 && x0 < kScreenWidth && y0 >= 0 && y0 < kScreenHeight) {
            page[y0 * kScreenWidth + x0] = value;
        }
    } else if (x.delta >= y.delta) {
        traceLine(page, x, y, value);
    } else {
        traceLine(page, y, x, value);
    }
}

struct Point {
    double x, y;
};

bool nearPage(Point p) {
    return std::fabs(p.x) <= kNearLimit && std::fabs(p.y) <= kNearLimit;
}

// True when the segment a-b lies wholly beyond one side of the box.
bool outsideBox(Point a, Point b) {
    return (a.x < -kBoxLimit && b.x < -kBoxLimit) || (a.x > kBoxLimit && b.x > kBoxLimit) ||
           (a.y < -kBoxLimit && b.y < -kBoxLimit) || (a.y > kBoxLimit && b.y > kBoxLimit);
}

// Moves the far end `from` along the segment towards `to` until it comes
// near the box, dropping only parts of the segment that lie wholly beyond
// one of its sides. (A part that is not wholly beyond a side either meets
// the box or, the line being straight, leaves the box behind for good, so
// the point where the line enters the box is never dropped.)
// Bisection keeps every new point accurate to its own magnitude, which ends
// near the box, so the part of the line that crosses the page keeps its
// place however large the original ends were. False when the segment never
// comes near the box.
bool bringNearPage(Point& from, Point to) {
    Point lo = from, hi = to;
    for (int i = 0; i < 4096 && !nearPage(lo); ++i) {
        const Point mid{lo.x * 0.5 + hi.x * 0.5, lo.y * 0.5 + hi.y * 0.5};
        if ((mid.x == lo.x && mid.y == lo.y) || (mid.x == hi.x && mid.y == hi.y)) {
            break;
        }
        if (outsideBox(lo, mid)) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    from = lo;
    return nearPage(lo);
}

bool beyondExactRange(Point p) {
    return !(std::fabs(p.x) <= kExactLimit && std::fabs(p.y) <= kExactLimit);
}

// Infinite ends are taken as the largest finite ones, so that every
// midpoint stays finite.
Point finite(double x, double y) {
    constexpr double kMax = std::numeric_limits<double>::max();
    return {std::clamp(x, -kMax, kMax), std::clamp(y, -kMax, kMax)};
}

// ---- Numbers -------------------------------------------------------------

std::string exponentForm(const std::string& digits, int exponent) {
    std::string out(1, digits[0]);
    if (digits.size() > 1) {
        out += '.';
        out.append(digits, 1);
    }
    char tail[16];
    std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return out + tail;
}

}  // namespace

const std::array<DacEntry, 16>& standardColours() {
    return kStandardColours;
}

std::uint8_t expandComponent(int sixBit) {
    return static_cast<std::uint8_t>((sixBit * 255 + 31) / 63);
}

std::string formatNumber(float value) {
    if (std::isnan(value)) {
        return " NaN ";
    }
    const std::string sign = std::signbit(value) && value != 0.0f ? "-" : " ";
    const double magnitude = std::fabs(static_cast<double>(value));
    if (std::isinf(magnitude)) {
        return sign + "Inf ";
    }
    if (magnitude == 0.0) {
        return " 0 ";
    }
    // Whole values below 10^7 print all their digits: the common case
    // (the countup prints one per backdrop row) needs no float formatting.
    if (magnitude < 1e7 && magnitude == std::floor(magnitude)) {
        return sign + std::to_string(static_cast<long>(magnitude)) + " ";
    }
    // Seven significant digits, rounded from the exact single value.
    char scientific[32];
    std::snprintf(scientific, sizeof scientific, "%.6e", magnitude);
    std::string digits{scientific[0]};
    digits.append(scientific + 2, 6);
    const int exponent = std::atoi(scientific + 9);
    digits.erase(digits.find_last_not_of('0') + 1);
    const int length = static_cast<int>(digits.size());

    // Plain notation whenever it needs no more than seven digits.
    std::string body;
    if (exponent >= 7 || (exponent < 0 && -exponent - 1 + length > 7)) {
        body = exponentForm(digits, exponent);
    } else if (exponent >= 0) {
        const int whole = exponent + 1;
        body = digits.substr(0, std::min(length, whole));
        body.append(static_cast<std::size_t>(std::max(0, whole - length)), '0');
        if (length > whole) {
            body += '.';
            body.append(digits, static_cast<std::size_t>(whole));
        }
    } else {
        body = ".";
        body.append(static_cast<std::size_t>(-exponent - 1), '0');
        body += digits;
    }
    return sign + body + " ";
}

Display::Display() {
    for (int value = 0; value < kPaletteRegisterCount; ++value) {
        paletteRegisters_[value] = defaultPaletteRegister(value);
    }
}

const Page& Display::page(int n) const {
    if (n < 0 || n >= kPageCount) {
        throw std::out_of_range("display page " + std::to_string(n) + " outside 0..7");
    }
    return pages_[n];
}

// ---- Pages -----------------------------------------------------------------

void Display::enterMode() {
    for (Page& page : pages_) {
        page.fill(0);
    }
    cursors_.fill(TextCursor{});
    dac_.fill(DacEntry{});
    for (int value = 0; value < 16; ++value) {
        dac_[defaultPaletteRegister(value)] = kStandardColours[value];
    }
    dacWriteIndex_ = 0;
    dacComponent_ = 0;
    modeEntered_ = true;
}

void Display::resetAfterPageChange() {
    foreground_ = kMaxColour;
    background_ = -1;
    for (int value = 0; value < kPaletteRegisterCount; ++value) {
        paletteRegisters_[value] = defaultPaletteRegister(value);
    }
}

void Display::setScreen(int activePage, int visualPage) {
    requirePage(activePage);
    requirePage(visualPage);
    if (modeEntered_ && activePage == active_ && visualPage == visual_) {
        return;
    }
    if (!modeEntered_) {
        enterMode();
    }
    active_ = activePage;
    visual_ = visualPage;
    resetAfterPageChange();
    changed();
}

void Display::clearPage() {
    activeRef().fill(0);
    cursorRef() = TextCursor{};
    changed();
}

void Display::copyPage(int source, int destination) {
    requirePage(source);
    requirePage(destination);
    if (source != destination) {
        std::memcpy(pages_[destination].data(), pages_[source].data(), kPixelCount);
        changed();
    }
}

// ---- Pixels, lines, fill -------------------------------------------------

void Display::setPixelRounded(double x, double y, int colour) {
    const std::uint8_t value = drawingColour(colour);
    const int index = pixelIndex(x, y);
    if (index >= 0) {
        activeRef()[index] = value;
        changed();
    }
}

int Display::readPixelRounded(double x, double y) const {
    const int index = pixelIndex(x, y);
    return index >= 0 ? pages_[active_][index] : -1;
}

void Display::drawLine(double x1, double y1, double x2, double y2, int colour) {
    const std::uint8_t value =
        colour == -1 ? static_cast<std::uint8_t>(foreground_) : drawingColour(colour);
    if (std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2)) {
        return;
    }
    Point a = finite(x1, y1), b = finite(x2, y2);
    if (beyondExactRange(a) || beyondExactRange(b)) {
        if (outsideBox(a, b) || (beyondExactRange(a) && !bringNearPage(a, b)) ||
            (beyondExactRange(b) && !bringNearPage(b, a))) {
            return;
        }
    }
    const auto round = [](double c) { return static_cast<std::int64_t>(std::nearbyint(c)); };
    rasterLine(activeRef(), round(a.x), round(a.y), round(b.x), round(b.y), value);
    changed();
}

void Display::fillArea(double x, double y, int colour) {
    const std::uint8_t value = drawingColour(colour);
    const int start = pixelIndex(x, y);
    Page& page = activeRef();
    if (start < 0 || page[start] == value) {
        return;
    }
    // Scanline flood: each seed grows into its whole row span, and the rows
    // above and below get one seed per run of unpainted pixels under it.
    std::vector<int> seeds{start};
    while (!seeds.empty()) {
        const int seed = seeds.back();
        seeds.pop_back();
        if (page[seed] == value) {
            continue;
        }
        const int rowStart = seed - seed % kScreenWidth;
        int left = seed, right = seed;
        while (left > rowStart && page[left - 1] != value) {
            --left;
        }
        while (right < rowStart + kScreenWidth - 1 && page[right + 1] != value) {
            ++right;
        }
        std::memset(page.data() + left, value, static_cast<std::size_t>(right - left + 1));
        for (const int neighbour : {-kScreenWidth, kScreenWidth}) {
            if (rowStart + neighbour < 0 || rowStart + neighbour >= kPixelCount) {
                continue;
            }
            bool inRun = false;
            for (int i = left + neighbour; i <= right + neighbour; ++i) {
                const bool open = page[i] != value;
                if (open && !inRun) {
                    seeds.push_back(i);
                }
                inRun = open;
            }
        }
    }
    changed();
}

// ---- Text ----------------------------------------------------------------

void Display::locateText(int row, int column) {
    if (row < 1 || row > kScrollRows || column < 1 || column > kTextColumns) {
        fault();
    }
    cursorRef() = TextCursor{row, column};
}

void Display::setTextColour(int foreground) {
    if (foreground < 0 || foreground > kMaxColour) {
        fault();
    }
    foreground_ = foreground;
}

void Display::setTextColour(int foreground, int background) {
    if (foreground < 0 || foreground > kMaxColour || background < 0 || background > kMaxColour) {
        fault();
    }
    foreground_ = foreground;
    background_ = background;
    changed();
}

void Display::printText(std::string_view text, bool endLine) {
    const TextCursor& cursor = cursorRef();
    const int room = kTextColumns - cursor.column + 1;
    // An item that fits on a row never straddles two: it starts afresh.
    if (static_cast<int>(text.size()) > room && text.size() <= kTextColumns && cursor.column > 1) {
        newLine();
    }
    for (const char c : text) {
        if (cursorRef().column > kTextColumns) {
            newLine();
        }
        putGlyph(static_cast<std::uint8_t>(c));
        ++cursorRef().column;
    }
    if (endLine) {
        newLine();
    }
    if (!text.empty()) {
        changed();
    }
}

void Display::printNumber(float value) {
    printText(formatNumber(value), false);
}

// Each glyph row byte spread to eight pixel bytes, in memory order: 0xFF
// under a set bit (bit 7 is the leftmost pixel), 0 elsewhere.
constexpr std::array<std::uint64_t, 256> kRowMasks = [] {
    std::array<std::uint64_t, 256> masks{};
    for (int bits = 0; bits < 256; ++bits)
        for (int x = 0; x < kGlyphSize; ++x)
            if (bits & (0x80 >> x)) {
                const int byte =
                    std::endian::native == std::endian::little ? x : kGlyphSize - 1 - x;
                masks[bits] |= std::uint64_t{0xFF} << (8 * byte);
            }
    return masks;
}();

void Display::putGlyph(std::uint8_t code) {
    const TextCursor& cursor = cursorRef();
    const Glyph& picture = glyph(code);
    const std::uint64_t ink =
        std::uint64_t{0x0101010101010101} * static_cast<std::uint8_t>(foreground_);
    std::uint8_t* row = activeRef().data() + (cursor.row - 1) * kGlyphSize * kScreenWidth +
                        (cursor.column - 1) * kGlyphSize;
    for (int y = 0; y < kGlyphSize; ++y, row += kScreenWidth) {
        const std::uint64_t pixels = kRowMasks[picture[y]] & ink;
        std::memcpy(row, &pixels, sizeof pixels);
    }
}

void Display::newLine() {
    TextCursor& cursor = cursorRef();
    cursor.column = 1;
    if (cursor.row < kScrollRows) {
        ++cursor.row;
    } else {
        scrollText();
    }
}

void Display::scrollText() {
    constexpr int kRowBytes = kGlyphSize * kScreenWidth;
    constexpr int kWindowBytes = kScrollRows * kRowBytes;
    std::uint8_t* window = activeRef().data();
    std::memmove(window, window + kRowBytes, kWindowBytes - kRowBytes);
    std::memset(window + kWindowBytes - kRowBytes, 0, kRowBytes);
    changed();
}

// ---- Palette ---------------------------------------------------------------

void Display::writePort(int port, int value) {
    if (port == kDacWriteIndexPort) {
        dacWriteIndex_ = value & 0xFF;
        dacComponent_ = 0;
    } else if (port == kDacDataPort) {
        dacLatch_[dacComponent_++] = static_cast<std::uint8_t>(value & 0x3F);
        if (dacComponent_ == 3) {
            dac_[dacWriteIndex_] = DacEntry{dacLatch_[0], dacLatch_[1], dacLatch_[2]};
            dacWriteIndex_ = (dacWriteIndex_ + 1) & 0xFF;
            dacComponent_ = 0;
            changed();
        }
    }
}

void Display::writePaletteEntry(int index, int red, int green, int blue) {
    writePort(kDacWriteIndexPort, index);
    writePort(kDacDataPort, red);
    writePort(kDacDataPort, green);
    writePort(kDacDataPort, blue);
}

void Display::visiblePicture(Picture& out) const {
    if (!modeEntered_) {
        out.fill(0);
        return;
    }
    std::array<std::array<std::uint8_t, 3>, kPaletteRegisterCount> colours;
    for (int value = 0; value < kPaletteRegisterCount; ++value) {
        const DacEntry& entry = dac_[paletteRegisters_[value]];
        colours[value] = {expandComponent(entry.red), expandComponent(entry.green),
                          expandComponent(entry.blue)};
    }
    if (background_ >= 0) {
        colours[0] = colours[background_];
    }
    // One four-byte store per pixel, red first; the next pixel overwrites
    // the fourth byte, and the last pixel is written with three.
    std::array<std::array<std::uint8_t, 4>, kPaletteRegisterCount> wide;
    for (int value = 0; value < kPaletteRegisterCount; ++value)
        wide[value] = {colours[value][0], colours[value][1], colours[value][2], 0};
    const Page& shown = pages_[visual_];
    std::uint8_t* rgb = out.data();
    for (int i = 0; i < kPixelCount - 1; ++i, rgb += 3)
        std::memcpy(rgb, wide[shown[i] & 0x0F].data(), 4);
    std::memcpy(rgb, colours[shown[kPixelCount - 1] & 0x0F].data(), 3);
}

}  // namespace codedemo
