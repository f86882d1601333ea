#include "machine/font.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/display.h"
#include "outputs/png_writer.h"

namespace codedemo {
namespace {

bool lit(const Glyph& g, int x, int y) {
    return (g[y] >> (7 - x)) & 1;
}

TEST(Font, CoversPrintableAsciiAndTheInvertedQuestionMark) {
    for (int code = 0; code < 256; ++code) {
        const bool defined = (code >= 32 && code <= 126) || code == kInvertedQuestionMark;
        EXPECT_EQ(hasGlyph(code), defined) << code;
        const Glyph& g = glyph(static_cast<std::uint8_t>(code));
        const bool blank = g == Glyph{};
        // Only the space is defined and blank; undefined codes draw blank.
        EXPECT_EQ(blank, !defined || code == ' ') << code;
    }
}

TEST(Font, GlyphsAreDistinctAndKeepTheirSpacing) {
    for (int a = 33; a < 256; ++a) {
        if (!hasGlyph(a)) {
            continue;
        }
        for (int b = a + 1; b < 256; ++b) {
            if (hasGlyph(b)) {
                EXPECT_NE(glyph(a), glyph(b)) << a << " and " << b;
            }
        }
        // Column 7 separates neighbours; only the underscore runs through.
        if (a != '_') {
            for (int y = 0; y < 8; ++y) {
                EXPECT_FALSE(lit(glyph(a), 7, y)) << static_cast<char>(a);
            }
        }
        // Row 7 is for descenders only.
        const std::string descenders = ",_gjpqy";
        const bool usesRow7 = glyph(a)[7] != 0;
        EXPECT_EQ(usesRow7, descenders.find(static_cast<char>(a)) != std::string::npos)
            << static_cast<char>(a);
    }
}

TEST(Font, InvertedQuestionMarkIsTheQuestionMarkTurnedOver) {
    const Glyph& q = glyph('?');
    const Glyph& inverted = glyph(kInvertedQuestionMark);
    // The question mark stands in columns 0..5 and rows 0..6.
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(lit(inverted, x, y), lit(q, 5 - x, 6 - y)) << x << "," << y;
        }
    }
}

// Renders the character set and a sample text screen for a person to look
// at; runs only when CODEDEMO_RENDER_DIR names an output directory.
TEST(Font, RenderSheets) {
    const char* dir = std::getenv("CODEDEMO_RENDER_DIR");
    if (dir == nullptr) {
        GTEST_SKIP() << "set CODEDEMO_RENDER_DIR to render the font sheets";
    }
    const std::filesystem::path out(dir);
    std::filesystem::create_directories(out);

    const auto save = [&](const Display& d, const std::string& name) {
        Picture picture;
        d.visiblePicture(picture);
        writePng((out / (name + ".png")).string(), picture);
        // A 4x copy, easier on the eye.
        constexpr int kScale = 4;
        std::vector<std::uint8_t> big(kPixelCount * 3 * kScale * kScale);
        for (int y = 0; y < kScreenHeight * kScale; ++y) {
            for (int x = 0; x < kScreenWidth * kScale; ++x) {
                const Rgb c = picture.at(x / kScale, y / kScale);
                std::uint8_t* out = &big[(y * kScreenWidth * kScale + x) * 3];
                out[0] = c.red;
                out[1] = c.green;
                out[2] = c.blue;
            }
        }
        writePngRgb((out / (name + "-4x.png")).string(), kScreenWidth * kScale,
                    kScreenHeight * kScale, big.data());
    };

    Display sheet;
    sheet.setScreen(0, 0);
    for (int code = 32, n = 0; code < 256; ++code) {
        if (!hasGlyph(code)) {
            continue;
        }
        // Sixteen characters a row, each followed by a gap cell.
        sheet.locateText(2 + 2 * (n / 16), 3 + 2 * (n % 16));
        sheet.setTextColour(n % 2 ? 15 : 14);
        sheet.printText(std::string(1, static_cast<char>(code)), false);
        ++n;
    }
    sheet.locateText(16, 3);
    sheet.setTextColour(10);
    sheet.printText("The quick brown fox jumps over", true);
    sheet.printText("  the lazy dog. 0123456789 (win bug?\xA8)", true);
    save(sheet, "font_sheet");

    Display screen;
    screen.setScreen(1, 1);
    screen.locateText(10, 14);
    screen.printText("Please Wait ", false);
    screen.printNumber(42);
    screen.printText("%", true);
    screen.locateText(20, 1);
    screen.printText("If countup is slowerer, press 'alt'", true);
    screen.printText("(win bug?\xA8)", true);
    screen.locateText(4, 10);
    screen.setTextColour(12);
    screen.printText("T E R R O R", true);
    screen.locateText(6, 8);
    screen.setTextColour(15, 9);
    screen.printText("View code noapt for cardiacs", true);
    screen.locateText(13, 1);
    screen.setTextColour(14, 9);
    screen.printText("Brimolant generate monsters {@#$&*}", true);
    save(screen, "text_screen");
}

}  // namespace
}  // namespace codedemo
