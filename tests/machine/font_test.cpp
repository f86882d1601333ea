#include "machine/font.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace codedemo
