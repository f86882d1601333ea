/*
 * Checks a paged 320 by 200 display through its public calls: pixels, lines, fills, text, page
 * selection, palette and the final visible picture. Drawing is verified on the stored page values,
 * so a fault in the picture path cannot hide one in drawing. Lines and fills are compared pixel
 * for pixel with slow reference versions written straight from their definitions, and printed text
 * is read back by matching cells against the font. Fixture tests share one display that has
 * already entered its mode, and the steps inside a test build on each other's state, so their
 * order matters.
 */
#include "machine/display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <queue>
#include <string>
#include <vector>

#include "machine/fault.h"
#include "machine/font.h"

namespace codedemo {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Reads the stored value straight from the active page, without the rounding and off-page handling
// of readPixel. The coordinates are not checked, so x must be 0..319 and y 0..199.
int at(const Display& d, int x, int y) {
    return d.page(d.activePage())[y * kScreenWidth + x];
}

// Comparing the count of 0 with kPixelCount is how the tests prove that a whole page is blank.
int countValue(const Page& page, int value) {
    int n = 0;
    for (std::uint8_t p : page) {
        n += p == value;
    }
    return n;
}

// Reads the characters back from one text row of the active page: each
// cell is matched against the font ('~' stands for a cell that matches no
// glyph; a glyph is recognised whatever its ink).
std::string rowText(const Display& d, int row) {
    std::string text;
    for (int column = 1; column <= kTextColumns; ++column) {
        Glyph cell{};
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                if (at(d, 8 * (column - 1) + x, 8 * (row - 1) + y) != 0) {
                    // The leftmost pixel of a cell is the top bit of its glyph row: x = 0 sets
                    // 0x80 and x = 7 sets 0x01.
                    cell[y] |= static_cast<std::uint8_t>(0x80u >> x);
                }
            }
        }
        // '\x01' doubles as the loop's "not found yet" flag and as the result for a cell without a
        // match. It cannot be mistaken for a real match, because the search starts at code 32. If
        // two codes share a shape, the lower one is reported.
        char found = '\x01';
        for (int code = 32; code < 256 && found == '\x01'; ++code) {
            if (hasGlyph(static_cast<std::uint8_t>(code)) && glyph(code) == cell) {
                found = static_cast<char>(code);
            }
        }
        text += found;
    }
    // On a blank row find_last_not_of returns npos, and adding 1 wraps it to 0, so the whole text
    // is erased and the result is empty. Trailing spaces that were printed are lost too, so
    // expected strings leave them out.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

class DisplayTest : public ::testing::Test {
  protected:
    // The first setScreen enters the mode and clears everything, so each fixture test starts on
    // blank pages with page 0 both active and visible.
    void SetUp() override { d.setScreen(0, 0); }
    Display d;
};

// ---- Pixels ----------------------------------------------------------------

TEST(DisplayPixels, CoordinatesRoundHalvesToEven) {
    // The table straddles the page edges. -0.5 rounds to 0 and still draws, while -0.51 rounds to
    // -1 and does not. 199.5 rounds to 200, which is a valid column but one row below the page.
    const struct {
        double coordinate;
        int rounded;
    } cases[] = {{0.5, 0},     {1.5, 2},      {2.5, 2},    {-0.5, 0},    {-1.5, -2},
                 {-0.51, -1},  {0.49, 0},     {7.5, 8},    {198.5, 198}, {199.5, 200},
                 {318.5, 318}, {319.49, 319}, {319.5, 320}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coordinate);
        for (const bool alongX : {true, false}) {
            Display d;
            d.setScreen(0, 0);
            // The tested coordinate is used once as x and once as y, with the other held at 3, so
            // both axes must round alike and differ only in their limits.
            const double x = alongX ? c.coordinate : 3, y = alongX ? 3 : c.coordinate;
            const int size = alongX ? kScreenWidth : kScreenHeight;
            const bool onPage = c.rounded >= 0 && c.rounded < size;
            d.setPixel(x, y, 7);
            EXPECT_EQ(countValue(d.page(0), 7), onPage ? 1 : 0);
            // readPixel has to round exactly as setPixel does, or it would miss the pixel just
            // drawn; off the page it answers -1, which no stored colour can equal.
            EXPECT_EQ(d.readPixel(x, y), onPage ? 7 : -1);
            if (onPage) {
                EXPECT_EQ(at(d, alongX ? c.rounded : 3, alongX ? 3 : c.rounded), 7);
            }
        }
    }
}

TEST_F(DisplayTest, OffPagePointsDrawNothingAtAnyMagnitude) {
    // Besides the near misses on each edge, the list holds values that fit no integer type, and
    // NaN, which fails every ordered comparison. Points like these are ignored silently, whereas
    // drawLine raises an Overflow for such ends.
    const double points[][2] = {{-1, 0},
                                {320, 0},
                                {0, -1},
                                {0, 200},
                                {319, 200},
                                {320, 199},
                                {1e9, 5},
                                {5, -1e9},
                                {1e30, 5},
                                {5, -1e30},
                                {kInf, 5},
                                {5, -kInf},
                                {kNaN, 5},
                                {5, kNaN},
                                {kNaN, kNaN},
                                {-kInf, -kInf},
                                {std::numeric_limits<double>::max(), 0}};
    for (const auto& p : points) {
        SCOPED_TRACE(testing::Message() << p[0] << "," << p[1]);
        EXPECT_NO_THROW(d.setPixel(p[0], p[1], 12));
        EXPECT_EQ(d.readPixel(p[0], p[1]), -1);
    }
    EXPECT_EQ(countValue(d.page(0), 0), kPixelCount);

    d.setPixel(0, 0, 12);
    d.setPixel(319, 199, 99);  // above 15 draws as 15
    EXPECT_EQ(d.readPixel(0, 0), 12);
    EXPECT_EQ(d.readPixel(319, 199), 15);
}

// ---- Faults ----------------------------------------------------------------

TEST_F(DisplayTest, RefusedArgumentsRaiseIllegalFunctionCall) {
    // Each entry sits just outside an accepted range: pages 0..7, rows 1..24, columns 1..40, text
    // colours 0..15. The colour of setPixel is checked even when the point is off the page.
    // drawLine is tried with -2 because -1 has a meaning of its own there.
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"setScreen active 8", [&] { d.setScreen(8, 0); }},
        {"setScreen visual -1", [&] { d.setScreen(0, -1); }},
        {"copyPage destination 8", [&] { d.copyPage(0, 8); }},
        {"copyPage source -1", [&] { d.copyPage(-1, 0); }},
        {"locate row 0", [&] { d.locateText(0, 1); }},
        {"locate row 25", [&] { d.locateText(25, 1); }},
        {"locate column 0", [&] { d.locateText(1, 0); }},
        {"locate column 41", [&] { d.locateText(1, 41); }},
        {"setPixel colour -1", [&] { d.setPixel(1, 1, -1); }},
        {"setPixel colour -1 off page", [&] { d.setPixel(1e9, 1, -1); }},
        {"drawLine colour -2", [&] { d.drawLine(0, 0, 5, 5, -2); }},
        {"fillArea colour -1", [&] { d.fillArea(1, 1, -1); }},
        {"foreground 16", [&] { d.setTextColour(16); }},
        {"foreground -1", [&] { d.setTextColour(-1); }},
        {"background 16", [&] { d.setTextColour(3, 16); }},
        {"background -1", [&] { d.setTextColour(3, -1); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        try {
            call();
            ADD_FAILURE() << "no fault";
        } catch (const Fault& f) {
            EXPECT_STREQ(f.what(), "Illegal function call");
        }
    }
    // A refused call changes nothing.
    EXPECT_EQ(d.textForeground(), 15);
    EXPECT_EQ(d.backgroundOverride(), -1);
    EXPECT_EQ(d.cursor(), (TextCursor{1, 1}));
    EXPECT_EQ(countValue(d.page(0), 0), kPixelCount);
}

// ---- Page selection --------------------------------------------------------

TEST(DisplayMode, FirstSetScreenEntersTheModeAndClearsEverything) {
    // A display of its own, not the fixture's, since the fixture has already entered the mode.
    Display d;
    EXPECT_FALSE(d.modeEntered());
    // Before the mode is entered the services work on page 0, unseen.
    d.setPixel(10, 10, 5);
    d.locateText(5, 5);
    d.writePaletteEntry(0, 63, 63, 63);
    // The picture is filled with junk first, so it can equal an empty one only if visiblePicture
    // overwrites all of it, even before the mode is entered.
    Picture picture;
    picture.values.fill(1);
    picture.colours.fill(Rgb{9, 9, 9});
    d.visiblePicture(picture);
    EXPECT_TRUE(samePicture(picture, Picture{}));

    d.setScreen(3, 1);
    EXPECT_TRUE(d.modeEntered());
    EXPECT_EQ(d.activePage(), 3);
    EXPECT_EQ(d.visualPage(), 1);
    for (int n = 0; n < kPageCount; ++n) {
        EXPECT_EQ(countValue(d.page(n), 0), kPixelCount) << n;
    }
    // Values 0..7 go to DAC entries 0..7 and values 8..15 to entries 16..23, so value 9, for
    // example, is looked up in entry 17. The entry for value 0, overwritten above, must be back at
    // its standard colour.
    for (int n = 0; n < 16; ++n) {
        EXPECT_EQ(d.dac()[n < 8 ? n : n + 8], standardColours()[n]) << n;
        EXPECT_EQ(d.paletteRegisters()[n], n < 8 ? n : n + 8);
    }
    EXPECT_EQ(d.cursor(), (TextCursor{1, 1}));
    // Page 0's cursor was moved to row 5, column 5 before the mode was entered. Returning to that
    // page shows that entry reset the cursors of the other pages too, not just the newly active
    // one.
    d.setScreen(0, 0);
    EXPECT_EQ(d.cursor(), (TextCursor{1, 1}));
}

TEST_F(DisplayTest, SamePairChangesNothing) {
    d.setScreen(1, 2);
    d.setTextColour(4, 9);
    d.locateText(7, 3);
    d.writePaletteEntry(3, 1, 2, 3);
    d.setPixel(5, 5, 6);
    // Taken after the last real change, so any movement must come from the repeated setScreen
    // alone.
    const auto generation = d.generation();
    d.setScreen(1, 2);
    EXPECT_EQ(d.generation(), generation);
    EXPECT_EQ(d.textForeground(), 4);
    EXPECT_EQ(d.backgroundOverride(), 9);
    EXPECT_EQ(d.cursor(), (TextCursor{7, 3}));
    EXPECT_EQ(d.dac()[3], (DacEntry{1, 2, 3}));
    EXPECT_EQ(at(d, 5, 5), 6);
}

TEST_F(DisplayTest, OtherPairResetsTextStateButKeepsDacAndPages) {
    d.setScreen(1, 2);
    // Each page keeps its own cursor: this one belongs to page 1 and the one set below to page 2.
    // Both must survive the switches between them.
    d.locateText(5, 7);
    d.setPixel(1, 1, 3);
    d.setScreen(2, 2);  // only the active page differs
    d.locateText(9, 9);
    d.setTextColour(4, 9);
    d.writePaletteEntry(3, 1, 2, 3);

    d.setScreen(1, 2);  // only the... active page differs again
    EXPECT_EQ(d.textForeground(), 15);
    EXPECT_EQ(d.backgroundOverride(), -1);
    EXPECT_EQ(d.cursor(), (TextCursor{5, 7}));  // page 1's own cursor
    EXPECT_EQ(d.dac()[3], (DacEntry{1, 2, 3}));
    EXPECT_EQ(at(d, 1, 1), 3);

    d.setTextColour(6, 9);
    d.setScreen(1, 1);  // a visual page change alone also resets
    EXPECT_EQ(d.textForeground(), 15);
    EXPECT_EQ(d.backgroundOverride(), -1);
    for (int n = 0; n < 16; ++n) {
        EXPECT_EQ(d.paletteRegisters()[n], n < 8 ? n : n + 8);
    }
    // Page 2's cursor is still where it was left, although the text colours have been reset twice
    // since then.
    d.setScreen(2, 1);
    EXPECT_EQ(d.cursor(), (TextCursor{9, 9}));
}

TEST_F(DisplayTest, ClearAndCopyWorkOnWholePages) {
    d.setScreen(1, 1);
    d.setPixel(0, 0, 4);
    d.setPixel(319, 199, 5);
    d.copyPage(1, 6);
    EXPECT_EQ(d.page(6), d.page(1));
    // Copying a page onto itself must leave it as it was.
    d.copyPage(6, 6);
    EXPECT_EQ(d.page(6), d.page(1));
    d.locateText(10, 10);
    // Clearing affects only the active page and also sends its cursor home to row 1, column 1.
    d.clearPage();
    EXPECT_EQ(countValue(d.page(1), 0), kPixelCount);
    EXPECT_EQ(d.cursor(), (TextCursor{1, 1}));
    EXPECT_EQ(d.page(6)[kPixelCount - 1], 5);  // other pages untouched
}

// ---- Visible picture -------------------------------------------------------

Rgb shown(const Picture& p, int x, int y) {
    return p.at(x, y);
}

// Widens a DAC entry from 6-bit to 8-bit components, the form in which a Picture holds its
// colours, so expected values can be written as DAC entries.
Rgb expanded(DacEntry e) {
    return {expandComponent(e.red), expandComponent(e.green), expandComponent(e.blue)};
}

TEST_F(DisplayTest, VisiblePictureGoesThroughPaletteAndDac) {
    EXPECT_EQ(expandComponent(0), 0);
    EXPECT_EQ(expandComponent(21), 85);
    // Scaling is by 255/63, so 42 gives 170 and the full 63 gives exactly 255.
    EXPECT_EQ(expandComponent(42), 170);
    EXPECT_EQ(expandComponent(63), 255);
    EXPECT_EQ(expandComponent(1), 4);  // 4.05

    // Drawing goes to page 3 while page 4 is shown, so pixels reach the picture only through
    // copyPage.
    d.setScreen(3, 4);
    for (int v = 0; v < 16; ++v) {
        d.setPixel(v, 0, v);  // on the active page: not shown
    }
    d.copyPage(3, 4);
    d.setPixel(0, 0, 15);  // after the copy: still not shown
    Picture picture;
    d.visiblePicture(picture);
    for (int v = 0; v < 16; ++v) {
        EXPECT_EQ(shown(picture, v, 0), expanded(standardColours()[v])) << v;
    }
    d.writePaletteEntry(16, 63, 0, 0);  // value 8 shows entry 16
    d.writePaletteEntry(8, 0, 63, 0);   // no value shows entry 8
    d.visiblePicture(picture);
    EXPECT_EQ(shown(picture, 8, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(shown(picture, 0, 0), (Rgb{0, 0, 0}));
}

TEST_F(DisplayTest, BackgroundOverrideShowsValueZeroAsTheGivenColour) {
    d.setScreen(1, 2);
    d.setPixel(4, 4, 12);
    d.copyPage(1, 2);
    // Colour 9 takes its shade from DAC entry 17, which is why the writes to entry 17 below change
    // the background.
    const auto lightBlue = expanded(standardColours()[9]);
    const auto lightRed = expanded(standardColours()[12]);

    d.setTextColour(15, 9);
    Picture picture;
    d.visiblePicture(picture);
    EXPECT_EQ(shown(picture, 0, 0), lightBlue);
    EXPECT_EQ(shown(picture, 319, 199), lightBlue);
    // Only value 0 is replaced; a drawn pixel keeps its own colour.
    EXPECT_EQ(shown(picture, 4, 4), lightRed);

    // The override follows what colour 9 shows at the time of the picture.
    d.writePaletteEntry(17, 1, 2, 3);
    d.visiblePicture(picture);
    EXPECT_EQ(shown(picture, 0, 0), expanded({1, 2, 3}));
    // Puts back the standard light blue, so the checks that follow compare against the same colour
    // as before.
    d.writePaletteEntry(17, 21, 21, 63);

    d.setTextColour(12);  // foreground only: the override stays
    d.setScreen(1, 2);    // same pair: stays
    d.visiblePicture(picture);
    EXPECT_EQ(shown(picture, 0, 0), lightBlue);

    d.setScreen(0, 2);  // page change: gone
    d.visiblePicture(picture);
    EXPECT_EQ(shown(picture, 0, 0), (Rgb{0, 0, 0}));
}

// ---- DAC ports -------------------------------------------------------------

TEST_F(DisplayTest, DacPortsStoreAfterEveryThirdComponent) {
    // Kept so that a half-written triple can be shown to leave entry 6 as it was.
    const DacEntry before = d.dac()[6];
    d.writePort(kDacWriteIndexPort, 5);
    d.writePort(kDacDataPort, 1);
    d.writePort(kDacDataPort, 2);
    EXPECT_EQ(d.dac()[5], standardColours()[5]);  // not yet
    d.writePort(kDacDataPort, 3);
    EXPECT_EQ(d.dac()[5], (DacEntry{1, 2, 3}));
    d.writePort(kDacDataPort, 4);  // index advanced to 6
    d.writePort(kDacDataPort, 5);
    EXPECT_EQ(d.dac()[6], before);
    // 70 is stored as 6, since only the low six bits of a component count.
    d.writePort(kDacDataPort, 64 + 6);  // components are 6 bits
    EXPECT_EQ(d.dac()[6], (DacEntry{4, 5, 6}));

    // Only the low eight bits of the index are used, so 511 selects entry 255.
    d.writePort(kDacWriteIndexPort, 256 + 255);  // index 255
    d.writePort(kDacDataPort, 9);
    // Writing the index drops the lone 9 sent before it. Were it kept, entry 255 would end up as
    // 9, 7, 8.
    d.writePort(kDacWriteIndexPort, 255);  // restarts the triple
    for (int c : {7, 8, 9, 10, 11, 12}) {
        d.writePort(kDacDataPort, c);
    }
    EXPECT_EQ(d.dac()[255], (DacEntry{7, 8, 9}));
    EXPECT_EQ(d.dac()[0], (DacEntry{10, 11, 12}));  // wrapped

    const auto dac = d.dac();
    // Writes to ports other than the two DAC ports must leave the table alone.
    d.writePort(0x3C7, 1);
    d.writePort(0x3DA, 1);
    EXPECT_EQ(d.dac(), dac);

    d.writePaletteEntry(20, 30, 40, 50);
    EXPECT_EQ(d.dac()[20], (DacEntry{30, 40, 50}));
}

// ---- Lines -----------------------------------------------------------------

__extension__ typedef __int128 Wide;

struct Ends {
    double x1, y1, x2, y2;
};

std::ostream& operator<<(std::ostream& out, const Ends& e) {
    return out << e.x1 << "," << e.y1 << " - " << e.x2 << "," << e.y2;
}

// The line as defined, evaluated directly for each page coordinate along
// its major axis: step i from the first end, minor offset
// floor((2*i*dMinor + dMajor) / (2*dMajor)). No clipping, no increments.
Page referenceLine(const Ends& e, int value) {
    Page page{};
    // nearbyint follows the current rounding mode, which by default sends halves to the even
    // neighbour, as the display does.
    const auto round = [](double c) { return static_cast<Wide>(std::nearbyint(c)); };
    const Wide x0 = round(e.x1), y0 = round(e.y1), xe = round(e.x2), ye = round(e.y2);
    const Wide dx = xe >= x0 ? xe - x0 : x0 - xe, dy = ye >= y0 ? ye - y0 : y0 - ye;
    // An exact diagonal counts as x-major; with equal lengths the minor offset equals i, so either
    // choice gives the same pixels.
    const bool xMajor = dx >= dy;
    const Wide major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    const Wide u0 = xMajor ? x0 : y0, v0 = xMajor ? y0 : x0;
    const int su = (xMajor ? xe >= x0 : ye >= y0) ? 1 : -1;
    // The minor offset is counted from the first end, and a tie moves away from it, so direction
    // matters. From (0,0) to (2,1) the middle pixel is (1,1), but from (2,1) to (0,0) it is (1,0).
    const int sv = (xMajor ? ye >= y0 : xe >= x0) ? 1 : -1;
    // Walking the page instead of the line bounds the work at 320 or 200 steps, however far off
    // the page the ends lie.
    for (int u = 0; u < (xMajor ? kScreenWidth : kScreenHeight); ++u) {
        // The distance from the first end in the drawing direction; a negative value or one above
        // major means this column or row lies beyond an end.
        const Wide i = su * (u - u0);
        if (i < 0 || i > major) {
            continue;
        }
        // For (30,30) to (37,32), major is 7 and minor 2. Step 1 gives (4+7)/14 = 0, step 2 gives
        // (8+7)/14 = 1 and step 6 gives (24+7)/14 = 2, so the rows hold 2, 4 and 2 pixels. A
        // single point has major 0 and must skip the division.
        const Wide v = v0 + sv * (major == 0 ? 0 : (2 * i * minor + major) / (2 * major));
        const int x = xMajor ? u : static_cast<int>(v), y = xMajor ? static_cast<int>(v) : u;
        // The loop already keeps u on the page, so only the minor coordinate needs a check before
        // the write.
        if (v >= 0 && v < (xMajor ? kScreenHeight : kScreenWidth)) {
            page[y * kScreenWidth + x] = static_cast<std::uint8_t>(value);
        }
    }
    return page;
}

// The page after drawing just this line.
Page lineAlone(const Ends& e, int value) {
    // A fresh display for each line keeps pixels of earlier lines out of the comparison.
    Display d;
    d.setScreen(0, 0);
    d.drawLine(e.x1, e.y1, e.x2, e.y2, value);
    return d.page(0);
}

// The expected count is the longer of the two distances plus one, as both ends are drawn: (30,30)
// to (32,45) spans 15 rows and gives 16 pixels. The count guards against an error that the
// reference might share.
TEST(DisplayLines, DrawBothEndsAndTheRasterBetween) {
    const struct {
        Ends ends;
        int pixels;
    } cases[] = {
        {{10, 10, 20, 10}, 11},       // horizontal
        {{20, 10, 10, 10}, 11},       // horizontal, backwards
        {{5, 190, 5, 199}, 10},       // vertical to the bottom edge
        {{0, 0, 199, 199}, 200},      // diagonal
        {{100, 50, 90, 60}, 11},      // anti-diagonal
        {{30, 30, 37, 32}, 8},        // shallow
        {{30, 30, 32, 45}, 16},       // steep
        {{50, 50, 50, 50}, 1},        // single point
        {{10.5, 9.5, 13.5, 9.5}, 5},  // ends 10..14 on row 10 (halves to even)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ends);
        Display d;
        d.setScreen(0, 0);
        d.drawLine(c.ends.x1, c.ends.y1, c.ends.x2, c.ends.y2, 7);
        EXPECT_EQ(d.readPixel(c.ends.x1, c.ends.y1), 7);
        EXPECT_EQ(d.readPixel(c.ends.x2, c.ends.y2), 7);
        EXPECT_EQ(countValue(d.page(0), 7), c.pixels);
        EXPECT_EQ(d.page(0), referenceLine(c.ends, 7));
    }
}

TEST(DisplayLines, ClippedLinesDrawExactlyTheirVisiblePixels) {
    // A fixed start value makes every run draw the same 400 lines, so a failure can be repeated.
    std::uint32_t state = 12345;
    const auto next = [&](int lo, int hi) {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so they are shifted out
        // before the remainder is taken. The range includes both lo and hi.
        return lo + static_cast<int>((state >> 8) % static_cast<std::uint32_t>(hi - lo + 1));
    };
    std::vector<Ends> lines;
    for (int n = 0; n < 400; ++n) {
        // Braced initialisers are evaluated left to right, so the four draws land in the same
        // fields on every compiler.
        lines.push_back(
            {static_cast<double>(next(-3000, 3300)), static_cast<double>(next(-2000, 2200)),
             static_cast<double>(next(-3000, 3300)), static_cast<double>(next(-2000, 2200))});
    }
    // Lines grazing the corners and edges from outside.
    lines.insert(lines.end(), {{-10, 10, 10, -10},
                               {-100, 5, 500, 205},
                               {330, -1, -5, 199},
                               {319, -50, 319, 250},
                               {-1, -1, -1, 300},
                               {-1000, 199, 1000, 200}});
    for (const Ends& e : lines) {
        ASSERT_EQ(lineAlone(e, 9), referenceLine(e, 9)) << e;
    }
}

// Every short line: from a few starting points on the page, at its edges
// and corners, and off it, to every end within 12 pixels in both directions.
TEST(DisplayLines, EveryShortLineIsTheExactRaster) {
    // Only the first point of each entry is used; its last two numbers are placeholders. With the
    // half coordinates, whole offsets change length after rounding: 2.5 becomes 2 and 3.5 becomes
    // 4, so an offset of one spans two pixels.
    const Ends starts[] = {{160, 100, 0, 0}, {0, 0, 0, 0},    {319, 199, 0, 0},
                           {-5, 3, 0, 0},    {316, -4, 0, 0}, {2.5, 197.5, 0, 0}};
    for (const Ends& start : starts) {
        for (int dx = -12; dx <= 12; ++dx) {
            for (int dy = -12; dy <= 12; ++dy) {
                const Ends e{start.x1, start.y1, start.x1 + dx, start.y1 + dy};
                ASSERT_EQ(lineAlone(e, 6), referenceLine(e, 6)) << e;
            }
        }
    }
}

// Line ends convert to 16-bit whole numbers like every real handed to the
// machine: within the range the line is drawn whole and clipped, beyond it
// (or NaN, or infinite) the call is an Overflow and draws nothing.
TEST(DisplayLines, EndsBeyondSixteenBitsAreAnOverflow) {
    // The limits apply after rounding: -32768.5 is a tie that goes to the even -32768 and is
    // accepted, while 32767.5 goes to 32768 and is refused. One bad end is enough to refuse the
    // line.
    const struct {
        Ends ends;
        bool overflow;
    } cases[] = {
        {{-32768, 100, 32767, 100}, false},
        {{32767.4, 5, -32768.4, 5}, false},
        {{-32768.5, 7, 10, 7}, false},
        {{32767.5, 7, 10, 7}, true},
        {{-32768.6, 7, 10, 7}, true},
        {{40, -1e9, 40, 1e9}, true},
        {{kInf, 100, 0, 100}, true},
        {{0, 0, 10, -kInf}, true},
        {{kNaN, 5, 10, 5}, true},
        {{5, 5, 10, kNaN}, true},
        {{-32768, -32768, 32767, 32767}, false},
        {{1e300, 0, 0, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ends);
        Display d;
        d.setScreen(0, 0);
        if (c.overflow) {
            try {
                d.drawLine(c.ends.x1, c.ends.y1, c.ends.x2, c.ends.y2, 3);
                ADD_FAILURE() << "no fault";
            } catch (const Fault& f) {
                EXPECT_STREQ(f.what(), kOverflow);
            }
            // The whole page must still be 0, so the ends are checked before the first pixel is
            // drawn.
            EXPECT_EQ(countValue(d.page(0), 0), kPixelCount);
        } else {
            d.drawLine(c.ends.x1, c.ends.y1, c.ends.x2, c.ends.y2, 3);
            EXPECT_EQ(d.page(0), referenceLine(c.ends, 3));
        }
    }
    // The longest lines cross the page on their own path.
    Page row100{}, diagonal{};
    for (int x = 0; x < kScreenWidth; ++x) row100[100 * kScreenWidth + x] = 3;
    for (int y = 0; y < kScreenHeight; ++y) diagonal[y * kScreenWidth + y] = 3;
    EXPECT_EQ(lineAlone({-32768, 100, 32767, 100}, 3), row100);
    EXPECT_EQ(lineAlone({-32767, -32767, 32767, 32767}, 3), diagonal);
}

TEST_F(DisplayTest, LineColourMinusOneIsTheTextForeground) {
    // -1 stands for the text foreground, here 6, while a colour above 15 such as 200 is drawn as
    // 15.
    d.setTextColour(6);
    d.drawLine(0, 0, 3, 0, -1);
    d.drawLine(0, 1, 3, 1, 200);
    EXPECT_EQ(at(d, 2, 0), 6);
    EXPECT_EQ(at(d, 2, 1), 15);
}

// ---- Fill ------------------------------------------------------------------

// Breadth-first 4-connected flood over every pixel not of the fill colour.
Page referenceFill(Page page, int sx, int sy, std::uint8_t value) {
    // If the start already has the fill colour there is nothing to do. The start must lie on the
    // page, because it is used as an index unchecked.
    if (page[sy * kScreenWidth + sx] == value) {
        return page;
    }
    std::queue<std::pair<int, int>> open;
    open.push({sx, sy});
    // Pixels are coloured when they are queued, not when they are taken out, so none enters the
    // queue twice and the loop must end.
    page[sy * kScreenWidth + sx] = value;
    while (!open.empty()) {
        const auto [x, y] = open.front();
        open.pop();
        // No diagonal steps, so a border whose pixels meet only at corners still holds the fill
        // in.
        const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& s : steps) {
            const int nx = x + s[0], ny = y + s[1];
            if (nx >= 0 && nx < kScreenWidth && ny >= 0 && ny < kScreenHeight &&
                page[ny * kScreenWidth + nx] != value) {
                page[ny * kScreenWidth + nx] = value;
                open.push({nx, ny});
            }
        }
    }
    return page;
}

TEST_F(DisplayTest, FillStaysInsideADiagonalBorder) {
    // A diamond of diagonal strokes: its pixels touch only at corners, which
    // still closes it to a 4-connected fill.
    d.drawLine(100, 40, 160, 100, 4);
    d.drawLine(160, 100, 100, 160, 4);
    d.drawLine(100, 160, 40, 100, 4);
    d.drawLine(40, 100, 100, 40, 4);
    d.drawLine(80, 90, 120, 90, 7);  // other colours inside are painted over
    d.setPixel(300, 10, 7);          // and outside left alone
    // Worked out before fillArea runs, from the same page. The start passed to fillArea, (100.4,
    // 99.6), rounds to the (100, 100) used here.
    const Page expected = referenceFill(d.page(0), 100, 100, 4);
    d.fillArea(100.4, 99.6, 4);
    EXPECT_EQ(d.page(0), expected);
    EXPECT_EQ(at(d, 100, 100), 4);
    EXPECT_EQ(at(d, 0, 0), 0);
    EXPECT_EQ(at(d, 300, 10), 7);
    EXPECT_EQ(at(d, 70, 69), 0);  // just outside the upper left edge
}

TEST_F(DisplayTest, FillCoversAWholePageAroundTextAndShapes) {
    d.locateText(10, 16);
    d.setTextColour(12);
    d.printText("C O D E", true);
    d.drawLine(0, 150, 319, 20, 3);  // splits nothing: the fill crosses it
    d.fillArea(1, 1, 9);
    EXPECT_EQ(countValue(d.page(0), 9), kPixelCount);

    // A region closed by the fill colour itself stops the fill.
    d.clearPage();
    for (int x = 0; x < kScreenWidth; ++x) {
        d.setPixel(x, 50, 2);
    }
    d.fillArea(5, 100, 2);
    // Row 50 itself and the 149 rows below it carry the colour; the rows above stay blank.
    EXPECT_EQ(countValue(d.page(0), 2), kScreenWidth * 150);
    EXPECT_EQ(at(d, 5, 49), 0);
}

TEST_F(DisplayTest, FillFromTheFillColourOrOffThePageDoesNothing) {
    d.setPixel(10, 10, 5);
    const Page before = d.page(0);
    d.fillArea(10, 10, 5);
    // A start off the page, even NaN or far beyond any integer, is ignored and raises no fault.
    d.fillArea(-1, 10, 5);
    d.fillArea(10, 1e30, 5);
    d.fillArea(kNaN, 10, 5);
    EXPECT_EQ(d.page(0), before);
    d.fillArea(0, 0, 40);  // above 15 fills as 15, over the other colours
    EXPECT_EQ(countValue(d.page(0), 15), kPixelCount);
}

// ---- Text ------------------------------------------------------------------

TEST_F(DisplayTest, CharacterFillsItsWholeCell) {
    // Row 10 covers y 72..79 and column 14 covers x 104..111, so the letter goes into the middle
    // of three cells already filled with 7.
    for (int y = 72; y < 80; ++y) {
        for (int x = 96; x < 120; ++x) {
            d.setPixel(x, y, 7);  // cells (10,13)..(10,15) dirty
        }
    }
    d.locateText(10, 14);
    d.setTextColour(12);
    d.printText("A", false);
    const Glyph& a = glyph('A');
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Glyph bits that are 0 must write 0 over the old 7; printing replaces the cell and
            // does not merely add ink.
            EXPECT_EQ(at(d, 104 + x, 72 + y), (a[y] & (0x80 >> x)) ? 12 : 0) << x << "," << y;
        }
    }
    EXPECT_EQ(at(d, 103, 72), 7);  // neighbours untouched
    EXPECT_EQ(at(d, 112, 79), 7);
    EXPECT_EQ(d.cursor(), (TextCursor{10, 15}));
}

TEST_F(DisplayTest, PrintsAProgressLine) {
    d.locateText(10, 14);
    d.printText("Please Wait ", false);
    // A number carries its own leading and trailing space, which accounts for the two spaces
    // before 12 and the one after it.
    d.printNumber(12);
    d.printText("%", true);
    EXPECT_EQ(rowText(d, 10), std::string(13, ' ') + "Please Wait  12 %");
    EXPECT_EQ(d.cursor(), (TextCursor{11, 1}));
    d.locateText(20, 1);
    d.printText("(win bug?\xA8)", true);
    EXPECT_EQ(rowText(d, 20), "(win bug?\xA8)");
}

TEST_F(DisplayTest, ItemThatDoesNotFitStartsOnTheNextRow) {
    d.locateText(3, 35);
    d.printText("abcdef", false);  // exactly fits: columns 35..40
    EXPECT_EQ(rowText(d, 3), std::string(34, ' ') + "abcdef");
    // Column 41 marks a full row whose wrap is still pending. locateText refuses that column, so
    // only printing can lead there.
    EXPECT_EQ(d.cursor(), (TextCursor{3, 41}));
    d.printText("g", false);  // the cursor sat past the end
    EXPECT_EQ(rowText(d, 4), "g");

    d.locateText(5, 35);
    // Seven characters from column 35 would need column 41, so none of them stays on row 5.
    d.printText("abcdefg", false);  // one too many: moves whole
    EXPECT_EQ(rowText(d, 5), "");
    EXPECT_EQ(rowText(d, 6), "abcdefg");

    d.locateText(8, 38);
    // Its six characters would run from column 38 to 43. rowText drops the trailing space, so only
    // the leading one shows on row 9.
    d.printNumber(1234);  // " 1234 " is one item
    EXPECT_EQ(rowText(d, 8), "");
    EXPECT_EQ(rowText(d, 9), " 1234");

    const std::string longItem = "0123456789ABCDEFGHIJ0123456789abcdefghijXYZ";  // 43
    d.locateText(12, 30);
    d.printText(longItem, true);  // longer than a row: wraps where it stands
    // Columns 30..40 take the first 11 characters, and the other 32 fit on the next row.
    EXPECT_EQ(rowText(d, 12), std::string(29, ' ') + longItem.substr(0, 11));
    EXPECT_EQ(rowText(d, 13), longItem.substr(11));
    EXPECT_EQ(d.cursor(), (TextCursor{14, 1}));

    d.locateText(15, 40);
    // The character fills column 40 and leaves a wrap pending. If that wrap and the line end each
    // moved down a row, the cursor would land on row 17.
    d.printText("z", true);  // the line end takes up the pending wrap
    EXPECT_EQ(d.cursor(), (TextCursor{16, 1}));
}

TEST_F(DisplayTest, LineEndFromRow24ScrollsTheTextWindow) {
    // This line is here to be lost: the first scroll pushes row 1 out of the window.
    d.locateText(1, 1);
    d.printText("top", true);
    d.locateText(23, 1);
    d.printText("upper", true);
    d.printText("bottom", true);  // row 24, then the window scrolls
    d.setPixel(5, 196, 8);        // row 25 lies outside the window
    EXPECT_EQ(d.cursor(), (TextCursor{24, 1}));
    EXPECT_EQ(rowText(d, 22), "upper");
    EXPECT_EQ(rowText(d, 23), "bottom");
    EXPECT_EQ(rowText(d, 24), "");
    EXPECT_EQ(rowText(d, 1), "");

    d.printText("end", false);
    d.locateText(24, 38);
    // Seven characters do not fit from column 38, so the item needs a new row. Row 24 is the last,
    // so the text moves up instead and the item starts at column 1 of the emptied row.
    d.printText("wrapped", false);  // a wrap from row 24 scrolls too
    EXPECT_EQ(rowText(d, 22), "bottom");
    EXPECT_EQ(rowText(d, 23), "end");
    EXPECT_EQ(rowText(d, 24), "wrapped");
    // y = 196 belongs to row 25, which covers 192..199, so the second scroll must not have moved
    // this pixel.
    EXPECT_EQ(at(d, 5, 196), 8);
}

TEST(DisplayNumbers, FormatLikeThePeriodBasic) {
    // A number is a space or minus sign, the digits, then a space, with no zero before the point.
    // Seven significant digits are kept, so 20.000004 prints as 20. Up to 9999999 a whole number
    // is written out, and 1e7 switches to an exponent. Small values stay plain while seven
    // decimals suffice: 1e-7 fits, but 1.5e-7 would need eight. Negative zero prints without a
    // sign.
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {37, " 37 "},
        {-5, "-5 "},
        {0, " 0 "},
        {-0.0f, " 0 "},
        {99, " 99 "},
        {3.5f, " 3.5 "},
        {0.5f, " .5 "},
        {-0.25f, "-.25 "},
        {0.2f, " .2 "},
        {1.0f / 3.0f, " .3333333 "},
        {2.0f / 3.0f, " .6666667 "},
        {20.000004f, " 20 "},
        {123456.7f, " 123456.7 "},
        {9999999, " 9999999 "},
        {1e7f, " 1E+07 "},
        {12345678, " 1.234568E+07 "},
        {-3.4e38f, "-3.4E+38 "},
        {1e-7f, " .0000001 "},
        {1.5e-7f, " 1.5E-07 "},
        {1e-8f, " 1E-08 "},
        {0.0123f, " .0123 "},
        {std::numeric_limits<float>::quiet_NaN(), " NaN "},
        {std::numeric_limits<float>::infinity(), " Inf "},
        {-std::numeric_limits<float>::infinity(), "-Inf "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatNumber(c.value), c.text) << c.value;
    }
}

TEST_F(DisplayTest, GenerationMovesOnlyWithPossibleVisibleChange) {
    struct Step {
        const char* name;
        std::function<void()> call;
        bool changes;
    };
    // The steps run in order on one display that starts with pages 0 and 0, so the same-pair step
    // must come before the one that changes the pair. Copying to page 3 counts as a change
    // although that page is not shown: the counter may move without a visible effect, but must not
    // stay still when there could be one.
    const Step steps[] = {
        {"setPixel", [&] { d.setPixel(1, 1, 3); }, true},
        {"setPixel off page", [&] { d.setPixel(-5, 1, 3); }, false},
        {"readPixel", [&] { d.readPixel(1, 1); }, false},
        {"locateText", [&] { d.locateText(3, 3); }, false},
        {"printText", [&] { d.printText("x", false); }, true},
        {"drawLine", [&] { d.drawLine(0, 0, 9, 9, 2); }, true},
        {"fillArea", [&] { d.fillArea(100, 100, 2); }, true},
        {"copyPage", [&] { d.copyPage(0, 3); }, true},
        {"clearPage", [&] { d.clearPage(); }, true},
        {"background", [&] { d.setTextColour(1, 9); }, true},
        {"palette entry", [&] { d.writePaletteEntry(1, 2, 3, 4); }, true},
        {"same pair", [&] { d.setScreen(0, 0); }, false},
        {"other pair", [&] { d.setScreen(0, 1); }, true},
    };
    for (const Step& s : steps) {
        const auto before = d.generation();
        s.call();
        // Only inequality is tested, so a call may advance the counter by more than one.
        EXPECT_EQ(d.generation() != before, s.changes) << s.name;
    }
}

}  // namespace
}  // namespace codedemo
