#include "finale/swarm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "finale/picture_colours.h"
#include "finale/title.h"
#include "machine/pc_clock.h"
#include "support/named_case.h"
#include "support/rig.h"

namespace codedemo {
namespace {

using testing::caseName;
using testing::PrintTo;
using testing::Rig;

constexpr int kSpriteColour = 14;  // no text or background uses it
constexpr double kTick = 1.0 / kTicksPerSecond;
constexpr int kBandTop = 104, kBandBottom = 111;  // text row 14

using testing::rgbAt;
using testing::standardRgb;

Picture visible(const Display& display) {
    Picture picture;
    display.visiblePicture(picture);
    return picture;
}

bool pageHas(const Page& page, int colour) {
    return std::find(page.begin(), page.end(), colour) != page.end();
}

// The swarm as the finale reaches it: a small solid sprite for the
// monsters, the data read up to the credit times, and the title sequence
// just over.
void reachTheSwarm(Rig& rig) {
    for (SpriteFrame& frame : rig.state.spriteFrames) {
        frame = {};
        frame.width = 4;
        frame.height = 3;
        std::fill(frame.pixels.begin(), frame.pixels.begin() + 12,
                  static_cast<float>(kSpriteColour));
    }
    while (rig.state.data.position() < kCaptionDataEnd) rig.state.data.next();
    rig.services.setScreen(1, 2);
    runFinaleTitle(rig.state, rig.services);
}

// Three draws per monster: x, y, depth.
std::vector<float> swarmDraws(float x, float y, float z) {
    std::vector<float> draws;
    for (int j = 0; j < kSwarmSize; ++j) draws.insert(draws.end(), {x, y, z});
    return draws;
}

TEST(Swarm, SetUpPlacesTheMonstersAndCoversTheTitle) {
    Rig rig;
    reachTheSwarm(rig);
    const auto drawsBefore = rig.services.randomDraws();
    rig.services.random().script(swarmDraws(0.75f, 0.125f, 0.5f));

    setUpSwarm(rig.state, rig.services);

    EXPECT_EQ(rig.services.randomDraws() - drawsBefore, 30u);
    for (int j = 1; j <= kSwarmSize; ++j) {
        EXPECT_EQ(rig.state.swarm[j].x, 2.0f);
        EXPECT_EQ(rig.state.swarm[j].y, -3.0f);
        EXPECT_EQ(rig.state.swarm[j].z, 0.5f);
    }
    const std::array<float, kCreditCount + 1> credits{0, 0, 1, 4, 5, 8, 9, 12, 13};
    EXPECT_EQ(rig.state.creditTimes, credits);
    EXPECT_EQ(rig.state.data.position(), kDemoDataCount);
    EXPECT_EQ(rig.state.stageStart, rig.services.readTimer());
    const Page& work = rig.display.page(1);
    EXPECT_TRUE(std::all_of(work.begin(), work.end(), [](auto c) { return c == kLightBlue; }));
}

// The first frame stands on the fill; its credit recolours black, so the
// cleared page of every later frame is light blue as well.
TEST(Swarm, FramesStandOnLightBlueWithoutTheTitle) {
    Rig rig;
    reachTheSwarm(rig);
    rig.services.random().script(swarmDraws(0.9f, 0.9f, 0.05f));  // lower right
    setUpSwarm(rig.state, rig.services);

    ASSERT_EQ(swarmFrame(rig.state, rig.services), SwarmFrameResult::Presented);
    const Page& first = rig.display.page(2);
    EXPECT_FALSE(pageHas(first, 12));  // the title is gone
    EXPECT_TRUE(pageHas(first, kSpriteColour));
    EXPECT_EQ(rig.log.of("credit").size(), 1u);
    EXPECT_EQ(rgbAt(visible(rig.display), 0, 0), standardRgb(kLightBlue));

    ASSERT_EQ(swarmFrame(rig.state, rig.services), SwarmFrameResult::Presented);
    EXPECT_EQ(rig.display.page(2)[0], 0);
    EXPECT_EQ(rgbAt(visible(rig.display), 0, 0), standardRgb(kLightBlue));
    EXPECT_EQ(rig.display.page(1)[0], 0);
}

struct DepthCase {
    const char* name;
    float depth;
    bool renewed;
};

class SwarmDepth : public ::testing::TestWithParam<DepthCase> {};

// A monster that reaches the viewer starts again on its own ray, drawn near
// the middle in the next frame.
TEST_P(SwarmDepth, RenewsOnceTheDepthReachesZero) {
    const DepthCase& c = GetParam();
    Rig rig;
    reachTheSwarm(rig);
    setUpSwarm(rig.state, rig.services);
    rig.state.swarmSize = 1;
    rig.state.swarm[1] = {3.0f, -2.0f, c.depth};
    rig.services.random().script({0.5f});

    swarmFrame(rig.state, rig.services);

    const SwarmMonster& m = rig.state.swarm[1];
    EXPECT_EQ(m.x, 3.0f);
    EXPECT_EQ(m.y, -2.0f);
    EXPECT_EQ(m.z, c.renewed ? 0.7f : c.depth - 0.01f);
    if (!c.renewed) return;
    swarmFrame(rig.state, rig.services);
    const double sx = std::nearbyint(3.0f / 0.7f + 160.0f);
    const double sy = std::nearbyint(-2.0f / 0.7f + 100.0f);
    EXPECT_EQ(rig.display.page(2)[static_cast<int>(sy) * kScreenWidth + static_cast<int>(sx)],
              kSpriteColour);
}

INSTANTIATE_TEST_SUITE_P(Swarm, SwarmDepth,
                         ::testing::Values(DepthCase{"ReachesZeroExactly", 0.01f, true},
                                           DepthCase{"PassesZero", 0.004f, true},
                                           DepthCase{"StopsJustShort", std::nextafter(0.01f, 1.0f),
                                                     false}),
                         caseName);

struct FarCase {
    const char* name;
    float x, y, z;  // the draws that place every monster
};

class SwarmFarOff : public ::testing::TestWithParam<FarCase> {};

// Near depth 0 the projection lands thousands of pixels out, at infinity or
// at no number at all: nothing of such a monster reaches the page.
TEST_P(SwarmFarOff, DrawsNothingAndRaisesNothing) {
    const FarCase& c = GetParam();
    Rig rig;
    reachTheSwarm(rig);
    rig.services.random().script(swarmDraws(c.x, c.y, c.z));
    setUpSwarm(rig.state, rig.services);

    SwarmFrameResult result{};
    ASSERT_NO_THROW(result = swarmFrame(rig.state, rig.services));
    EXPECT_EQ(result, SwarmFrameResult::Presented);
    EXPECT_FALSE(pageHas(rig.display.page(2), kSpriteColour));
    for (int j = 1; j <= kSwarmSize; ++j) {
        EXPECT_GE(rig.state.swarm[j].z, 0.2f);  // all renewed
        EXPECT_LT(rig.state.swarm[j].z, 1.2f);
    }
}

INSTANTIATE_TEST_SUITE_P(Swarm, SwarmFarOff,
                         ::testing::Values(FarCase{"TenThousandth", 0.9f, 0.1f, 1e-4f},
                                           FarCase{"Billionth", 0.2f, 0.7f, 1e-9f},
                                           FarCase{"ZeroOffTheCentre", 0.9f, 0.3f, 0.0f},
                                           FarCase{"ZeroOnTheCentre", 0.5f, 0.5f, 0.0f}),
                         caseName);

struct CreditLine {
    int column;
    int foreground;
    std::string_view text;
};

const std::array<CreditLine, kCreditCount + 1> kCreditLines{{
    {0, 0, ""},
    {14, 15, "Code in Vorlix"},
    {14, 12, "Code in Vorlix"},
    {11, 15, "By Korvan/Velmordaxis"},
    {11, 12, "By Korvan/Velmordaxis"},
    {8, 15, "View code noapt for cardiacs"},
    {8, 12, "View code noapt for cardiacs"},
    {8, 15, "Brimolant generate monsters"},
    {8, 12, "Brimolant generate monsters"},
}};

// The credit expected for a clock difference d, from the windows of the
// schedule: a credit time t owns [t - 0.5, t + 0.5] when t is even and the
// open (t - 0.5, t + 0.5) when t is odd.
int creditFor(double d) {
    struct Window {
        double low, high;
        bool closed;
        int n;
    };
    constexpr std::array<Window, 8> kWindows{{{0.0, 0.5, true, 1},
                                              {0.5, 1.5, false, 2},
                                              {3.5, 4.5, true, 3},
                                              {4.5, 5.5, false, 4},
                                              {7.5, 8.5, true, 5},
                                              {8.5, 9.5, false, 6},
                                              {11.5, 12.5, true, 7},
                                              {12.5, 13.5, false, 8}}};
    for (const Window& w : kWindows) {
        if (w.closed ? (d >= w.low && d <= w.high) : (d > w.low && d < w.high)) return w.n;
    }
    return 0;
}

Picture creditPicture(int n) {
    Display display;
    display.setScreen(0, 0);
    display.setTextColour(kCreditLines[n].foreground, kLightBlue);
    display.locateText(14, kCreditLines[n].column);
    display.printText(kCreditLines[n].text, true);
    return visible(display);
}

// Whether row 14 of a picture shows credit n (0: no text at all).
bool showsCredit(const Picture& picture, int n) {
    if (n == 0) {
        for (int y = kBandTop; y <= kBandBottom; ++y) {
            for (int x = 0; x < kScreenWidth; ++x) {
                Rgb c = rgbAt(picture, x, y);
                if (c == standardRgb(15) || c == standardRgb(12)) return false;
            }
        }
        return true;
    }
    const Picture expected = creditPicture(n);
    const int left = 8 * (kCreditLines[n].column - 1);
    const int right = left + 8 * static_cast<int>(kCreditLines[n].text.size());
    for (int y = kBandTop; y <= kBandBottom; ++y)
        for (int x = left; x < right; ++x)
            if (rgbAt(picture, x, y) != rgbAt(expected, x, y)) return false;
    return true;
}

class SwarmSchedule : public ::testing::TestWithParam<double> {};

// Every presented frame against the rounding of its clock difference: the
// line owed to that difference, or no text between the pairs.
TEST_P(SwarmSchedule, CreditsFollowTheClockDifference) {
    HeadlessOptions options;
    options.startTimeOfDay = GetParam();
    Rig rig(options);
    reachTheSwarm(rig);

    runSwarm(rig.state, rig.services);

    const double swarmStart = rig.log.of("stage").back().t;
    auto differenceAt = [&](double t) {
        float reading = timerReading(tickAt(options.startTimeOfDay + t));
        return static_cast<double>(reading) - static_cast<double>(rig.state.stageStart);
    };
    const auto times = rig.log.of("picture");
    std::array<int, kCreditCount + 1> seen{};
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (times[i].t < swarmStart) continue;
        const double d = differenceAt(times[i].t);
        ASSERT_LT(d, 13.5) << "a frame of the end was presented";
        const int n = creditFor(d);
        EXPECT_TRUE(showsCredit(*rig.log.pictures[i], n)) << "d = " << d << ", credit " << n;
        ++seen[n];
    }
    for (int n = 0; n <= kCreditCount; ++n) EXPECT_GT(seen[n], 0) << "credit " << n;
    for (const auto& credit : rig.log.of("credit"))
        EXPECT_EQ(credit.n, creditFor(differenceAt(credit.t))) << "at " << credit.t;
    // Each credit is told once, when it appears, though printed in every
    // frame of its second.
    std::vector<int> told;
    for (const auto& credit : rig.log.of("credit")) told.push_back(credit.n);
    EXPECT_EQ(told, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(rig.state.elapsedSeconds, 14.0f);
}

INSTANTIATE_TEST_SUITE_P(Swarm, SwarmSchedule,
                         ::testing::Values(43200.0, 43200.021, 61234.567, 3600.0371, 86000.5));

// The frame that finds the end is drawn on page 1 and left there.
TEST(Swarm, FrameThatFindsTheEndIsComposedButNotPresented) {
    Rig rig;
    reachTheSwarm(rig);
    rig.services.random().script(swarmDraws(0.6f, 0.4f, 0.999f));  // near the middle
    setUpSwarm(rig.state, rig.services);

    Page shown{};
    SwarmFrameResult result = SwarmFrameResult::Presented;
    for (int frame = 0; frame < 1000 && result == SwarmFrameResult::Presented; ++frame) {
        shown = rig.display.page(2);
        result = swarmFrame(rig.state, rig.services);
    }

    EXPECT_EQ(result, SwarmFrameResult::EndedByTime);
    EXPECT_EQ(rig.state.elapsedSeconds, 14.0f);
    EXPECT_EQ(rig.display.page(2), shown);
    EXPECT_TRUE(pageHas(rig.display.page(1), kSpriteColour));
    EXPECT_NE(rig.display.page(1), shown);
}

// A frame slow enough to step over the end second still ends the swarm,
// unpresented, however far past the end it finds the clock.
TEST(Swarm, FrameThatStepsOverTheEndStillEndsIt) {
    for (float past : {14.51f, 15.0f, 100.0f, 20000.0f}) {
        Rig rig;
        reachTheSwarm(rig);
        setUpSwarm(rig.state, rig.services);
        rig.state.stageStart = rig.services.readTimer() - past;
        const Page shown = rig.display.page(2);
        EXPECT_EQ(swarmFrame(rig.state, rig.services), SwarmFrameResult::EndedByTime) << past;
        EXPECT_EQ(rig.display.page(2), shown) << past;
    }
}

class SwarmKey : public ::testing::TestWithParam<double> {};

// A key ends the swarm only at a frame's end, after that frame has been
// presented; one pressed during the title waits for the first frame.
TEST_P(SwarmKey, EndsTheSwarmAfterThePresentedFrame) {
    const double keyTime = GetParam();
    HeadlessOptions options;
    options.keyTimes = {keyTime};
    Rig rig(options);
    reachTheSwarm(rig);
    setUpSwarm(rig.state, rig.services);

    SwarmFrameResult result = SwarmFrameResult::Presented;
    double frameStart = 0;
    Page shownBefore{};
    while (result == SwarmFrameResult::Presented) {
        frameStart = rig.frontend.now();
        shownBefore = rig.display.page(2);
        result = swarmFrame(rig.state, rig.services);
    }

    EXPECT_EQ(result, SwarmFrameResult::EndedByKey);
    EXPECT_EQ(rig.frontend.keysTaken(), 1u);
    EXPECT_NE(rig.display.page(2), shownBefore);  // presented
    EXPECT_LT(frameStart, std::max(keyTime, rig.state.stageStart - options.startTimeOfDay) + kTick);
    EXPECT_GE(rig.frontend.now(), keyTime);
}

INSTANTIATE_TEST_SUITE_P(Swarm, SwarmKey, ::testing::Values(1.0, 9.0));

// The page change restores the standard colours, so the message stands on
// black whatever the credits left, and no key cuts it short.
class ClosingMessage : public ::testing::TestWithParam<std::vector<double>> {};

TEST_P(ClosingMessage, StandsTwoSecondsOnBlack) {
    // Where the message starts, from a run without keys.
    Rig quiet;
    reachTheSwarm(quiet);
    setUpSwarm(quiet.state, quiet.services);
    swarmFrame(quiet.state, quiet.services);
    const double start = quiet.frontend.now();
    showClosingMessage(quiet.state, quiet.services);

    HeadlessOptions options;
    for (double k : GetParam()) options.keyTimes.push_back(start + k);
    Rig rig(options);
    reachTheSwarm(rig);
    setUpSwarm(rig.state, rig.services);
    swarmFrame(rig.state, rig.services);
    ASSERT_EQ(rig.display.backgroundOverride(), kLightBlue);
    ASSERT_EQ(rig.frontend.now(), start);
    ASSERT_EQ(rig.frontend.keysTaken(), 0u);

    showClosingMessage(rig.state, rig.services);

    Display expected;
    expected.setScreen(0, 0);
    expected.locateText(14, 8);
    expected.setTextColour(12);
    expected.printText("Brimolant generate monsters", true);
    EXPECT_TRUE(samePicture(visible(rig.display), visible(expected)));
    EXPECT_EQ(rig.display.activePage(), 0);
    EXPECT_EQ(rig.display.visualPage(), 0);
    EXPECT_EQ(rig.frontend.now(), quiet.frontend.now());
    EXPECT_NEAR(rig.frontend.now() - start, 2.0, kTick + 0.01);
    EXPECT_EQ(rig.frontend.keysTaken(), 0u);
    EXPECT_EQ(rig.log.of("stage").back().name, "closing");
}

INSTANTIATE_TEST_SUITE_P(Swarm, ClosingMessage,
                         ::testing::Values(std::vector<double>{},
                                           std::vector<double>{0.01, 0.1, 1.0, 1.9}));

}  // namespace
}  // namespace codedemo
