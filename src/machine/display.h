// The paged 320x200 16-colour display, as pure data: eight pages of pixel
// values, the attribute (palette) registers, the DAC, and the text cursor.
// It never waits and knows nothing of windows; frontends read its visible
// picture.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "machine/fault.h"
#include "machine/picture.h"

namespace codedemo {

constexpr int kPageCount = 8;
constexpr int kTextColumns = 40;
constexpr int kTextRows = 25;
constexpr int kDacRegisterCount = 256;
constexpr int kDacWriteIndexPort = 0x3C8;
constexpr int kDacDataPort = 0x3C9;

// The standard colours the demo names.
constexpr int kBlack = 0;
constexpr int kLightBlue = 9;
constexpr int kLightRed = 12;
constexpr int kWhite = 15;

constexpr int kMaxColour = 15;

// A drawing colour: negative ones are refused, values above 15 draw as 15.
inline std::uint8_t drawingColour(int colour) {
    if (colour < 0) throw Fault(kIllegalFunctionCall);
    return static_cast<std::uint8_t>(colour < kMaxColour ? colour : kMaxColour);
}

struct DacEntry {
    std::uint8_t red = 0, green = 0, blue = 0;  // 6-bit components, 0..63
    bool operator==(const DacEntry&) const = default;
};

// Rows stay within the scrolling window 1..24 (row 25 is never reached:
// locateText refuses it). Column 41 means the row's last cell has just been
// printed; the next character goes to the start of the next row.
struct TextCursor {
    int row = 1;
    int column = 1;
    bool operator==(const TextCursor&) const = default;
};

class Display {
  public:
    Display();

    // Page selection. The first call enters the graphics mode (every page
    // cleared, DAC at its defaults); later calls with a different pair reset
    // the text colour, the background override, the palette registers and
    // the cursor. Until the first call every service works on page 0 and the
    // visible picture is black.
    void setScreen(int activePage, int visualPage);
    void clearPage();
    void copyPage(int source, int destination);

    void setPixel(double x, double y, int colour) {
        const int index = wholePixelIndex(x, y);
        if (index >= 0 && colour >= 0 && colour <= 15) {
            pages_[active_][index] = static_cast<std::uint8_t>(colour);
            changed();
            return;
        }
        setPixelRounded(x, y, colour);
    }
    int readPixel(double x, double y) const {
        const int index = wholePixelIndex(x, y);
        return index >= 0 ? pages_[active_][index] : readPixelRounded(x, y);
    }
    // Both ends drawn, clipped to the page; colour -1 is the text
    // foreground. An end that does not convert to a 16-bit whole number is
    // an Overflow.
    void drawLine(double x1, double y1, double x2, double y2, int colour);
    void fillArea(double x, double y, int colour);

    void locateText(int row, int column);
    void setTextColour(int foreground);
    void setTextColour(int foreground, int background);
    void printText(std::string_view text, bool endLine);
    void printNumber(float value);

    // The DAC is programmed through its port pair, as on the hardware:
    // indices are taken modulo 256, components modulo 64, other ports are
    // ignored.
    void writePort(int port, int value);
    void writePaletteEntry(int index, int red, int green, int blue);

    // What the monitor shows: the visual page through the palette
    // registers and the DAC, with the background override applied.
    void visiblePicture(Picture& out) const;
    // Whether the monitor shows that picture now, cheaper than taking the
    // picture to compare.
    bool shows(const Picture& picture) const;
    // What each value shows now (black before the mode is entered).
    Palette visibleColours() const;
    // What each value shows through the palette registers and the DAC,
    // the background override left aside: how a page that is not on the
    // monitor would look.
    Palette registerColours() const;

    bool modeEntered() const { return modeEntered_; }
    int activePage() const { return active_; }
    int visualPage() const { return visual_; }
    const Page& page(int n) const;  // std::out_of_range outside 0..7
    TextCursor cursor() const { return cursors_[active_]; }
    int textForeground() const { return foreground_; }
    int backgroundOverride() const { return background_; }  // -1: none
    const std::array<std::uint8_t, kPaletteRegisterCount>& paletteRegisters() const {
        return paletteRegisters_;
    }
    const std::array<DacEntry, kDacRegisterCount>& dac() const { return dac_; }

    // Changes on every call that can alter the visible picture; lets a
    // frontend skip recomputing an unchanged picture.
    std::uint64_t generation() const { return generation_; }

  private:
    // Whole coordinates on the page need no rounding: their pixel index;
    // -1 for every other point.
    static int wholePixelIndex(double x, double y) {
        if (!(x >= 0.0 && x < kScreenWidth && y >= 0.0 && y < kScreenHeight)) return -1;
        const int ix = static_cast<int>(x), iy = static_cast<int>(y);
        return (ix == x && iy == y) ? iy * kScreenWidth + ix : -1;
    }
    void setPixelRounded(double x, double y, int colour);
    int readPixelRounded(double x, double y) const;
    void enterMode();
    void resetAfterPageChange();
    void putGlyph(std::uint8_t code);
    void newLine();
    void scrollText();
    Page& activeRef() { return pages_[active_]; }
    TextCursor& cursorRef() { return cursors_[active_]; }
    void changed() { ++generation_; }

    std::array<Page, kPageCount> pages_{};
    std::array<TextCursor, kPageCount> cursors_{};
    std::array<std::uint8_t, kPaletteRegisterCount> paletteRegisters_{};
    std::array<DacEntry, kDacRegisterCount> dac_{};
    int dacWriteIndex_ = 0;
    int dacComponent_ = 0;
    std::array<std::uint8_t, 3> dacLatch_{};
    bool modeEntered_ = false;
    int active_ = 0;
    int visual_ = 0;
    int foreground_ = 15;
    int background_ = -1;
    std::uint64_t generation_ = 0;
};

// The standard 16 colours loaded into DAC entries 0..7 and 16..23 at mode
// entry; every other entry starts black.
const std::array<DacEntry, 16>& standardColours();

// A 6-bit DAC component shown at 8 bits: round(c * 255 / 63).
std::uint8_t expandComponent(int sixBit);

// How printNumber writes a value: sign character (blank or "-"), at most
// seven significant digits without a leading zero before the point, then
// one blank: 37 -> " 37 ", 0.5 -> " .5 ", -5 -> "-5 ". Plain notation is
// used when it needs at most seven digits (1E+07 and up, and values such as
// 1.5E-07 whose leading zeros would push past seven, use the exponent form);
// NaN prints " NaN ", infinities " Inf " and "-Inf ".
std::string formatNumber(float value);

}  // namespace codedemo
