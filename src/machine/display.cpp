/*
 * Carries out drawing, text and palette calls on in-memory pages holding one colour value per
 * pixel, and works out real colours only when a picture is asked for. Drawing and printing go to
 * the active page at its own cursor, while visiblePicture reads the visual page, so a page can be
 * prepared unseen. Colours are looked up from value to palette register to DAC entry, then the
 * background override is applied. Page numbers, text positions and colours are checked before any
 * state changes. Calls that can alter the picture go through changed(), which moves the generation
 * counter that frontends watch.
 */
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

// The lowest row that text can reach: locateText refuses rows below it and newLine scrolls there,
// which keeps putGlyph inside the page.
constexpr int kScrollRows = 24;

// 6-bit levels of the standard colours.
constexpr std::uint8_t kOff = 0, kDim = 21, kHalf = 42, kFull = 63;

// Indexed by pixel value, not by DAC entry; enterMode spreads them over the entries that the
// default palette registers name.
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

// The pixel index of a point rounded halves to even, or -1 off the page.
// The range test is made in double so that no magnitude (nor NaN) ever
// reaches an integer conversion.
int pixelIndex(double x, double y) {
    // With the default rounding mode 2.5 becomes 2 and 3.5 becomes 4. At the edges -0.5 becomes
    // -0.0 and still counts as column 0, while 319.5 becomes 320 and is off the page.
    const double px = std::nearbyint(x);
    const double py = std::nearbyint(y);
    if (!(px >= 0.0 && px < kScreenWidth && py >= 0.0 && py < kScreenHeight)) {
        return -1;
    }
    return static_cast<int>(py) * kScreenWidth + static_cast<int>(px);
}

// ---- Numbers -------------------------------------------------------------

std::string exponentForm(const std::string& digits, int exponent) {
    // Expects at least one digit, trailing zeros already removed: "15" with exponent -7 gives
    // "1.5E-07", and "1" with 7 gives "1E+07".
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
    // Adding 31, just under half of 63, makes the integer division round to nearest: 42 gives
    // 10741 / 63 = 170.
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
    // The text has fixed positions: one digit, the point, six digits, "e", then the exponent from
    // index 9. For 0.5 it is "5.000000e-01", which leaves digits "5" and exponent -1.
    std::snprintf(scientific, sizeof scientific, "%.6e", magnitude);
    std::string digits{scientific[0]};
    digits.append(scientific + 2, 6);
    const int exponent = std::atoi(scientific + 9);
    digits.erase(digits.find_last_not_of('0') + 1);
    const int length = static_cast<int>(digits.size());

    // Plain notation whenever it needs no more than seven digits.
    std::string body;
    // Below 1, the zeros after the point count towards the seven: 1E-07 needs six zeros and one
    // digit and stays plain, 1.5E-07 would need eight places and does not.
    if (exponent >= 7 || (exponent < 0 && -exponent - 1 + length > 7)) {
        body = exponentForm(digits, exponent);
    } else if (exponent >= 0) {
        // 12.5 has digits "125" and exponent 1, so two digits go before the point and "5" after
        // it.
        const int whole = exponent + 1;
        body = digits.substr(0, std::min(length, whole));
        // Whole values returned earlier, but a fraction can be rounded away: 1000000.0625 leaves
        // only the digit "1" and needs six zeros put back.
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
    // Whatever was drawn on page 0 before the first setScreen is lost here. The palette registers
    // and text colours are left to resetAfterPageChange, which setScreen calls next.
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
    // Selecting the current pair again keeps the text colours and palette registers. The
    // modeEntered_ test lets a first call with pages 0 and 0 still enter the mode.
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

// Affects only the active page and its cursor; the text colours, palette and DAC stay as they are.
void Display::clearPage() {
    activeRef().fill(0);
    cursorRef() = TextCursor{};
    changed();
}

void Display::copyPage(int source, int destination) {
    requirePage(source);
    requirePage(destination);
    // Besides being pointless, copying a page onto itself would give memcpy overlapping areas,
    // which it does not allow. Only pixels are copied, not the cursor.
    if (source != destination) {
        std::memcpy(pages_[destination].data(), pages_[source].data(), kPixelCount);
        changed();
    }
}

// ---- Pixels, lines, fill -------------------------------------------------

void Display::setPixelRounded(double x, double y, int colour) {
    // Converted before the position is looked at, so a negative colour faults even for a point off
    // the page.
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

// The fill is bounded only by pixels that already have the fill colour; every other colour it
// reaches is painted over.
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
        // Another seed's span may have covered this pixel since it was pushed.
        if (page[seed] == value) {
            continue;
        }
        // Spans stop at the row's ends, since the next index belongs to another row: seed 1000
        // lies in the row from 960 to 1279.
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
                // One seed at the start of a run is enough, because its own pass grows it both
                // ways, also beyond this span.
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

// Unlike the foreground, which matters only to later printing, the background recolours every
// pixel of value 0 already on the screen, hence changed().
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
    // At column 36 five characters fit and six move to the next row; at column 41 the room is 0.
    // Text longer than a row starts in place and wraps.
    const int room = kTextColumns - cursor.column + 1;
    // An item that fits on a row never straddles two: it starts afresh.
    if (static_cast<int>(text.size()) > room && text.size() <= kTextColumns && cursor.column > 1) {
        newLine();
    }
    for (const char c : text) {
        // Wrapping waits for a further character, so filling row 24 exactly does not scroll yet.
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
                // The leftmost pixel must land at the lowest address, which is the low byte on a
                // little-endian machine and the high byte on a big-endian one.
                const int byte =
                    std::endian::native == std::endian::little ? x : kGlyphSize - 1 - x;
                masks[bits] |= std::uint64_t{0xFF} << (8 * byte);
            }
    return masks;
}();

// Replaces the whole cell, writing 0 where the glyph has no ink. The cursor must be on a real
// cell, so printText wraps column 41 first.
void Display::putGlyph(std::uint8_t code) {
    const TextCursor& cursor = cursorRef();
    const Glyph& picture = glyph(code);
    // Repeats the foreground in all eight bytes, 9 giving 0x0909090909090909, so one AND with the
    // mask colours a glyph row.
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

// Moves the text window up by one text row and blanks its last; the pixel rows below the window
// stay. The areas overlap, hence memmove.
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
        // Choosing an index also drops a colour of which only one or two components have arrived.
        dacWriteIndex_ = value & 0xFF;
        dacComponent_ = 0;
    } else if (port == kDacDataPort) {
        dacLatch_[dacComponent_++] = static_cast<std::uint8_t>(value & 0x3F);
        if (dacComponent_ == 3) {
            // The entry changes only with the third component, so no half-written colour is shown.
            // The index then moves on, 255 wrapping to 0, so consecutive entries need no new
            // index.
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

Palette Display::registerColours() const {
    Palette colours{};
    if (!modeEntered_) return colours;
    for (int value = 0; value < kPaletteRegisterCount; ++value) {
        // With the defaults, value 9 goes through register 9 to DAC entry 17, whose levels 21, 21,
        // 63 show as 85, 85, 255.
        const DacEntry& entry = dac_[paletteRegisters_[value]];
        colours[value] = {expandComponent(entry.red), expandComponent(entry.green),
                          expandComponent(entry.blue)};
    }
    return colours;
}

Palette Display::visibleColours() const {
    Palette colours = registerColours();
    // Value 0 borrows the colour that the chosen value shows now, so later changes to that DAC
    // entry carry over; the pixels stay 0.
    if (modeEntered_ && background_ >= 0) colours[0] = colours[background_];
    return colours;
}

void Display::visiblePicture(Picture& out) const {
    out.colours = visibleColours();
    if (modeEntered_)
        out.values = pages_[visual_];
    else
        out.values.fill(0);
}

bool Display::shows(const Picture& picture) const {
    // Before the mode is entered every value shows black.
    return sameLook(pages_[visual_], visibleColours(), picture.values, picture.colours);
}

}  // namespace codedemo
