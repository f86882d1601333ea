// The lettering logo: its table, the float drift with its bounce points,
// the projection of front and shadow, and clipping at the screen edge.
#include "show/logo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/sprites.h"
#include "show/monsters.h"
#include "support/rig.h"

namespace codedemo {
namespace {

using codedemo::testing::Rig;

constexpr int kBackground = 3;

struct LogoRig : Rig {
    LogoRig() {
        loadSpriteFrames(state);  // the logo lines follow the monster pictures
        loadLogo(state);
        services.setScreen(1, 2);
        services.fillArea(0, 0, kBackground);
    }

    struct Extent {
        int xMin = 999, xMax = -1, yMin = 999, yMax = -1;
        void add(int x, int y) {
            xMin = std::min(xMin, x);
            xMax = std::max(xMax, x);
            yMin = std::min(yMin, y);
            yMax = std::max(yMax, y);
        }
    };

    // Extents on page 1 of the pixels that satisfy `match`.
    template <typename Match>
    Extent extentOf(Match match) const {
        Extent e;
        const Page& page = display.page(1);
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kScreenWidth; ++x)
                if (match(page[y * kScreenWidth + x])) e.add(x, y);
        return e;
    }
};

bool isFront(int v) {
    return v == 12 || v == 15;
}
bool isShadow(int v) {
    return v == 0;
}

TEST(Logo, LoadBuildsFrontRowsWithTheirShadows) {
    LogoRig rig;
    const DemoState& s = rig.state;
    EXPECT_EQ(s.logoRowCount, 180);
    EXPECT_EQ(s.logoOffsetX, 30.0f);
    EXPECT_EQ(s.logoOffsetY, 0.0f);
    EXPECT_EQ(s.shadowDepth, 0.5f);
    EXPECT_EQ(s.viewScale, 5.0f);
    EXPECT_EQ(s.viewCentreX, 160.0f);
    EXPECT_EQ(s.viewCentreY, 100.0f);
    EXPECT_EQ(s.logoStepX, 0.2f);
    EXPECT_EQ(s.logoStepY, -0.2f);
    EXPECT_EQ(s.logoTravelX, 0.0f);
    EXPECT_EQ(s.logoTravelY, 100.0f);
    EXPECT_EQ(s.logoSegments[0], LogoSegment{});

    for (int k = 0; k < 90; ++k) {
        SCOPED_TRACE("line " + std::to_string(k + 1));
        const int* d = &demoData()[kSpriteDataEnd + 7 * k];
        const LogoSegment& front = s.logoSegments[2 * k + 1];
        const LogoSegment& shadow = s.logoSegments[2 * k + 2];
        LogoSegment wantFront{float(d[0] - 30), float(d[1]), float(d[2]), float(d[3] - 30),
                              float(d[4]),      float(d[5]), float(d[6])};
        LogoSegment wantShadow{wantFront.x1, wantFront.y1, 1.5f, wantFront.x2,
                               wantFront.y2, 1.5f,         0};
        EXPECT_EQ(front, wantFront);
        EXPECT_EQ(shadow, wantShadow);
    }
}

// The moves after which a step changes sign. 0.2 is not exact in single
// precision, so the rounded running sums decide where the logo turns:
// exact sums would turn vertically after move 100, not 101.
TEST(Logo, DriftTurnsWhereTheFloatSumsCrossTheBounds) {
    LogoRig rig;
    std::vector<int> turnsX, turnsY;
    for (int move = 1; move <= 800; ++move) {
        float stepX = rig.state.logoStepX, stepY = rig.state.logoStepY;
        moveLogo(rig.state);
        if (rig.state.logoStepX != stepX) turnsX.push_back(move);
        if (rig.state.logoStepY != stepY) turnsY.push_back(move);
    }
    EXPECT_EQ(turnsX, (std::vector<int>{100, 201, 302, 403, 504, 605, 706}));
    EXPECT_EQ(turnsY, (std::vector<int>{101, 268, 435, 602, 769}));
}

TEST(Logo, SegmentsMoveByTheSameFloatStepsAsTheTravel) {
    LogoRig rig;
    float x = rig.state.logoSegments[1].x1, y = rig.state.logoSegments[1].y1;
    for (int move = 0; move < 150; ++move) {
        x += rig.state.logoStepX;
        y += rig.state.logoStepY;
        moveLogo(rig.state);
    }
    EXPECT_EQ(rig.state.logoSegments[1].x1, x);
    EXPECT_EQ(rig.state.logoSegments[1].y1, y);
    EXPECT_EQ(rig.state.logoSegments[2].x1, x);  // the shadow row moves with it
    EXPECT_EQ(rig.state.logoSegments[1].z1, 1.0f);
    EXPECT_EQ(rig.state.logoSegments[2].z2, 1.5f);
}

// Front ends at depth 1 are 5 pixels a unit from (160, 100), shadow ends at
// depth 1.5 two thirds of that: model x -29 gives 15 and 63, x 12 gives 220
// and 200.
TEST(Logo, FrontAndShadowProjectAboutTheScreenCentre) {
    LogoRig rig;
    drawLogo(rig.state, rig.services);
    auto front = rig.extentOf(isFront);
    auto shadow = rig.extentOf(isShadow);
    EXPECT_EQ(front.xMin, 15);
    EXPECT_EQ(front.xMax, 220);
    EXPECT_EQ(front.yMin, 105);
    EXPECT_EQ(front.yMax, 130);
    EXPECT_EQ(shadow.xMin, 63);
    EXPECT_EQ(shadow.xMax, 200);
    EXPECT_EQ(shadow.yMin, 103);
    EXPECT_EQ(shadow.yMax, 120);
}

TEST(Logo, AtTheFarRightTheLastColumnIsClipped) {
    LogoRig rig;
    for (int move = 0; move < 100; ++move) moveLogo(rig.state);
    ASSERT_EQ(rig.state.logoStepX, -0.2f);  // the right end of the travel
    drawLogo(rig.state, rig.services);
    EXPECT_EQ(rig.extentOf(isFront).xMax, 319);

    // The "0" ends at x = 320: its right side is lost whole, its top and
    // bottom lines lose their last pixel, so column 319 holds just those two.
    const LogoSegment& top = rig.state.logoSegments[2 * 83 - 1];
    const LogoSegment& bottom = rig.state.logoSegments[2 * 85 - 1];
    EXPECT_EQ(std::nearbyint(top.x2 * 5 + 160), 320);
    int topY = static_cast<int>(std::nearbyint(top.y1 * 5 + 100));
    int bottomY = static_cast<int>(std::nearbyint(bottom.y1 * 5 + 100));
    std::vector<int> lit;
    for (int y = 0; y < kScreenHeight; ++y)
        if (isFront(rig.services.readPixel(319, y))) lit.push_back(y);
    EXPECT_EQ(lit, (std::vector<int>{topY, bottomY}));
}

TEST(Logo, RowZeroIsNeverDrawn) {
    LogoRig rig;
    // A stray row 0 would put a white line through the top-left corner.
    rig.state.logoSegments[0] = {-32, -20, 1, -32, -20, 1, 15};
    drawLogo(rig.state, rig.services);
    EXPECT_EQ(rig.services.readPixel(0, 0), kBackground);
}

}  // namespace
}  // namespace codedemo
