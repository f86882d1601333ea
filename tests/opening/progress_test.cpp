#include "opening/progress.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/rig.h"

namespace codedemo {
namespace {

using testing::Rig;

constexpr int kCell = 8;

// Compares one 8x8 text cell of two pages.
bool sameCell(const Page& a, const Page& b, int row, int column) {
    for (int y = (row - 1) * kCell; y < row * kCell; ++y) {
        for (int x = (column - 1) * kCell; x < column * kCell; ++x) {
            if (a[y * kScreenWidth + x] != b[y * kScreenWidth + x]) return false;
        }
    }
    return true;
}

struct LayoutCase {
    float value;
    const char* row10;  // from column 14 on
};

// Readable test names in listings instead of the bytes of the case.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.value;
}

class ProgressLayout : public ::testing::TestWithParam<LayoutCase> {};

// The whole screen, cell by cell, against the expected lines drawn with the
// display's own text: row 10 for one and two digits, the hint on rows 20
// and 21, and nothing anywhere else.
TEST_P(ProgressLayout, ShowsTheCountAndTheHint) {
    const LayoutCase& c = GetParam();
    Rig rig;
    rig.services.setScreen(0, 2);
    rig.services.setTextColour(4);  // the page change must bring back white
    rig.state.progressPercent = c.value;

    showProgress(rig.state, rig.services);

    Display expected;
    expected.setScreen(0, 0);
    expected.locateText(10, 14);
    expected.printText(c.row10, false);
    expected.locateText(20, 1);
    expected.printText("If countup is slowerer, press 'alt'", false);
    expected.locateText(21, 1);
    expected.printText("(win bug?\xA8)", false);
    for (int row = 1; row <= kTextRows; ++row) {
        for (int column = 1; column <= kTextColumns; ++column) {
            EXPECT_TRUE(sameCell(rig.display.page(2), expected.page(0), row, column))
                << "row " << row << ", column " << column;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Progress, ProgressLayout,
                         ::testing::Values(LayoutCase{0, "Please Wait  0 %"},
                                           LayoutCase{7, "Please Wait  7 %"},
                                           LayoutCase{12, "Please Wait  12 %"},
                                           LayoutCase{99, "Please Wait  99 %"}));

class ProgressPages : public ::testing::TestWithParam<int> {};

// Whatever page was drawn on before, page 0 is left alone, the finished
// screen is on show and drawing goes back to page 0.
TEST_P(ProgressPages, PresentsPageOneAndLeavesPageZero) {
    Rig rig;
    rig.services.setScreen(0, 2);
    for (int x = 0; x < kScreenWidth; ++x) rig.services.setPixel(x, x % kScreenHeight, x % 8);
    const Page before = rig.display.page(0);
    rig.services.setScreen(GetParam(), 2);
    rig.state.progressPercent = 42;

    showProgress(rig.state, rig.services);

    EXPECT_EQ(rig.display.page(0), before);
    EXPECT_EQ(rig.display.page(2), rig.display.page(1));
    EXPECT_EQ(rig.display.activePage(), 0);
    EXPECT_EQ(rig.display.visualPage(), 2);
}

INSTANTIATE_TEST_SUITE_P(Progress, ProgressPages, ::testing::Values(0, 1));

}  // namespace
}  // namespace codedemo
