#include "opening/backdrop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "machine/fault.h"
#include "opening/progress.h"
#include "support/named_case.h"
#include "support/rig.h"

namespace codedemo {
namespace {

using testing::caseName;
using testing::PrintTo;
using testing::Rig;

// Scripted draws that give each move: floor(v * 3).
constexpr float kDown = 0.0f;
constexpr float kUp = 0.4f;
constexpr float kSmooth = 0.7f;

int pixelOf(const Page& page, int x, int y) {
    return page[y * kScreenWidth + x];
}

struct WalkCase {
    const char* name;
    int left, above, right;
    int x;
    float previous;  // walkColour left by the pixel set just before
    float draw;
    int expectedShade;
    float expectedWalk;
};

class WalkRule : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WalkRule, SetsTheShadeFromTheRowAbove) {
    const WalkCase& c = GetParam();
    Rig rig;
    rig.services.setScreen(0, 2);
    if (c.x > 0) rig.services.setPixel(c.x - 1, 0, c.left);
    rig.services.setPixel(c.x, 0, c.above);
    if (c.x < kScreenWidth - 1) rig.services.setPixel(c.x + 1, 0, c.right);
    rig.state.walkColour = c.previous;
    rig.services.random().script({c.draw});

    growPixel(rig.state, rig.services, c.x, 1);

    EXPECT_EQ(rig.services.readPixel(c.x, 1), c.expectedShade);
    EXPECT_EQ(rig.state.walkColour, c.expectedWalk);
    EXPECT_EQ(rig.services.randomDraws(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Backdrop, WalkRule,
    ::testing::Values(WalkCase{"MeanOf344", 3, 4, 4, 100, 0, kSmooth, 4, 11.0f / 3.0f},
                      WalkCase{"MeanOf334", 3, 3, 4, 100, 0, kSmooth, 3, 10.0f / 3.0f},
                      WalkCase{"MeanOf077", 0, 7, 7, 100, 0, kSmooth, 5, 14.0f / 3.0f},
                      WalkCase{"StepDown", 1, 4, 1, 100, 0, kDown, 3, 3},
                      WalkCase{"StepUp", 1, 4, 1, 100, 0, kUp, 5, 5},
                      WalkCase{"BlackAboveRepeatsPrevious", 5, 0, 5, 100, 3, kDown, 3, 3},
                      WalkCase{"ShadeSevenAboveRepeatsPrevious", 5, 7, 5, 100, 2, kUp, 2, 2},
                      WalkCase{"SmoothAtLeftEdgeRepeatsPrevious", 0, 4, 4, 0, 6, kSmooth, 6, 6},
                      WalkCase{"SmoothAtRightEdgeRepeatsPrevious", 4, 1, 0, 319, 14.0f / 3.0f,
                               kSmooth, 5, 14.0f / 3.0f}),
    caseName);

// The fallback is the pixel set just before, wherever that was: the end of
// the row above for x = 0, the left neighbour for x = 319.
TEST(Backdrop, RowEndsRepeatThePixelSetJustBefore) {
    Rig rig;
    rig.services.setScreen(0, 2);
    rig.services.setPixel(317, 0, 7);
    rig.services.setPixel(318, 0, 7);
    rig.state.walkColour = 2;
    rig.services.random().script(std::vector<float>(kScreenWidth + 1, kSmooth));

    growRow(rig.state, rig.services, 1);
    growPixel(rig.state, rig.services, 0, 2);

    const Page& page = rig.display.page(0);
    EXPECT_EQ(pixelOf(page, 0, 1), 2);    // walkColour carried in
    EXPECT_EQ(pixelOf(page, 318, 1), 5);  // mean of 7, 7, 0
    EXPECT_EQ(pixelOf(page, 319, 1), 5);  // (318, 1), not the black above
    EXPECT_EQ(pixelOf(page, 0, 2), 5);    // (319, 1), not the 2 above
}

// True when the pixel is one of the walk's outcomes from the pixel above,
// its neighbours and the pixel set before it.
bool explainedByTheWalk(const Page& page, int x, int y) {
    const int shade = pixelOf(page, x, y);
    const int above = pixelOf(page, x, y - 1);
    const int previous = x > 0 ? pixelOf(page, x - 1, y) : pixelOf(page, kScreenWidth - 1, y - 1);
    const bool down = above > 0 ? shade == above - 1 : shade == previous;
    const bool up = above < 7 ? shade == above + 1 : shade == previous;
    bool smooth = shade == previous;
    if (x > 0 && x < kScreenWidth - 1) {
        int sum = pixelOf(page, x - 1, y - 1) + above + pixelOf(page, x + 1, y - 1);
        smooth = shade == (sum + 1) / 3;  // a third never ties
    }
    return down || up || smooth;
}

TEST(Backdrop, WholeBackdropFollowsTheWalk) {
    Rig rig;
    rig.services.setScreen(0, 2);
    rig.services.random().script({0.99999994f});  // the largest draw below 1

    buildBackdrop(rig.state, rig.services);

    EXPECT_EQ(rig.services.randomDraws(), 64000u);
    EXPECT_EQ(rig.display.activePage(), 0);
    EXPECT_EQ(rig.display.visualPage(), 2);
    for (int i = 0; i <= 8; ++i) {
        EXPECT_EQ(rig.display.dac()[i], (DacEntry{0, 0, static_cast<std::uint8_t>(6 * i)}))
            << "entry " << i;
    }
    const Page& page = rig.display.page(0);
    EXPECT_EQ(pixelOf(page, 0, 0), 6);
    int unexplained = 0;
    int brightest = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            ASSERT_LE(pixelOf(page, x, y), 7) << x << "," << y;
            brightest = std::max(brightest, pixelOf(page, x, y));
            if (y > 0 && !explainedByTheWalk(page, x, y)) ++unexplained;
        }
    }
    EXPECT_EQ(unexplained, 0);
    EXPECT_GT(brightest, 0);
}

// Each progress screen is composed in full after its row. With drawing given
// a cost, each row takes about 327 work steps (320 pixels and the screen), so
// the time a value first appears tells after which row it was drawn: value v
// first after row 2v + 1, that is once 2v + 2 rows are done.
TEST(Backdrop, ProgressCountsUpOnceEveryTwoRows) {
    constexpr double kCost = 1e-3;
    constexpr double kRowCost = 327 * kCost;
    HeadlessOptions options;
    options.workCostSeconds = kCost;
    Rig rig(options);
    rig.services.setScreen(0, 2);

    buildBackdrop(rig.state, rig.services);

    Rig scratch;
    scratch.services.setScreen(0, 2);
    auto screenShowing = [&](int value) {
        scratch.state.progressPercent = static_cast<float>(value);
        showProgress(scratch.state, scratch.services);
        Picture picture;
        scratch.display.visiblePicture(picture);
        return picture;
    };

    const auto times = rig.log.of("picture");
    int value = 0;
    for (std::size_t i = 0; i < rig.log.pictures.size(); ++i) {
        const Picture& shown = *rig.log.pictures[i];
        if (value == 0 && samePicture(shown, Picture{})) continue;  // before the first screen
        ASSERT_LT(value, 99) << "a screen after 98 before the end";
        ASSERT_TRUE(samePicture(shown, screenShowing(value)))
            << "picture " << i << " is not " << value;
        EXPECT_NEAR(times[i].t / kRowCost, 2 * value + 2, 0.5) << "value " << value;
        ++value;
    }
    // The last screen goes up as the opening ends, with no refresh after it
    // inside the opening: it is what page 2 is left showing.
    EXPECT_EQ(value, 99);
    Picture last;
    rig.display.visiblePicture(last);
    EXPECT_TRUE(samePicture(last, screenShowing(99)));
    EXPECT_EQ(rig.state.progressPercent, 99);
}

// A key that waits from the start is first polled after pixel (0, 1).
TEST(Backdrop, KeyQueuedAtTheStartEndsTheProgramAfterPixelZeroOne) {
    HeadlessOptions options;
    options.keyTimes = {0.0};
    Rig rig(options);
    rig.services.setScreen(0, 2);
    std::vector<float> draws{0.9f};           // (0, 0) = 6
    draws.insert(draws.end(), 319, kSmooth);  // the top row keeps 6
    draws.push_back(kDown);                   // (0, 1) = 5
    rig.services.random().script(draws);

    int status = -1;
    try {
        buildBackdrop(rig.state, rig.services);
    } catch (const ProgramEnd& end) {
        status = end.status;
    }

    EXPECT_EQ(status, 0);
    EXPECT_EQ(rig.services.randomDraws(), 321u);
    EXPECT_EQ(rig.display.dac()[8], (DacEntry{0, 0, 48}));
    const Page& page = rig.display.page(0);
    for (int x = 0; x < kScreenWidth; ++x) ASSERT_EQ(pixelOf(page, x, 0), 6) << x;
    EXPECT_EQ(pixelOf(page, 0, 1), 5);
    EXPECT_EQ(pixelOf(page, 1, 1), 0);
    const Page& shown = rig.display.page(2);
    EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](auto c) { return c == 0; }));
}

}  // namespace
}  // namespace codedemo
