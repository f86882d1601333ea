#include "finale/title.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "finale/picture_colours.h"
#include "machine/pc_clock.h"
#include "support/rig.h"

namespace codedemo {
namespace {

using testing::Rig;

constexpr double kTick = 1.0 / kTicksPerSecond;
constexpr double kRefresh = 1.0 / 70.0;
// A wait ends at a tick, readings are hundredths, pictures are seen at
// refreshes: a measured stand may be off its wait by this much.
constexpr double kSlack = kTick + kRefresh + 0.01;

// The title's cells: row 10, columns 16 to 22.
constexpr int kTitleLeft = 120, kTitleRight = 175, kTitleTop = 72, kTitleBottom = 79;

using testing::rgbAt;
using testing::standardRgb;

bool inTitle(int x, int y) {
    return x >= kTitleLeft && x <= kTitleRight && y >= kTitleTop && y <= kTitleBottom;
}

// The look of the show's end: a coloured picture on show and a text
// foreground other than white.
void endTheShow(Rig& rig) {
    rig.services.setScreen(1, 2);
    rig.services.fillArea(1, 1, 6);
    rig.services.copyPage(1, 2);
    rig.services.setTextColour(4);
}

enum class Shown { TitleAlone, TitleWithArt, Other };

// Points of both copies of both figures, the ends of the strokes drawn in
// the text foreground among them.
constexpr std::array<std::array<int, 2>, 12> kArtPoints{{{60, 10},
                                                         {61, 10},
                                                         {96, 120},
                                                         {20, 110},
                                                         {51, 120},
                                                         {300, 30},
                                                         {301, 30},
                                                         {200, 100},
                                                         {281, 50},
                                                         {301, 45},
                                                         {270, 80},
                                                         {271, 80}}};

Shown classify(const Picture& picture, const Picture& title) {
    for (int y = kTitleTop; y <= kTitleBottom; ++y)
        for (int x = kTitleLeft; x <= kTitleRight; ++x)
            if (rgbAt(picture, x, y) != rgbAt(title, x, y)) return Shown::Other;
    bool white = false;
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            if (inTitle(x, y)) continue;
            Rgb c = rgbAt(picture, x, y);
            if (c == standardRgb(15)) {
                white = true;
            } else if (c != standardRgb(0)) {
                return Shown::Other;
            }
        }
    }
    if (!white) return Shown::TitleAlone;
    for (auto [x, y] : kArtPoints)
        if (rgbAt(picture, x, y) != standardRgb(15)) return Shown::Other;
    return Shown::TitleWithArt;
}

Picture titleOnBlack() {
    Display display;
    display.setScreen(0, 0);
    display.locateText(10, 16);
    display.setTextColour(12);
    display.printText("C O D E", true);
    Picture picture;
    display.visiblePicture(picture);
    return picture;
}

struct Stand {
    Shown shown;
    double seconds;
};

// What was presented during the sequence and how long each picture stood.
std::vector<Stand> standsOf(const Rig& rig, double end) {
    const Picture title = titleOnBlack();
    const auto times = rig.log.of("picture");
    std::vector<Stand> stands;
    for (std::size_t i = 0; i < times.size(); ++i) {
        double until = i + 1 < times.size() ? times[i + 1].t : end;
        stands.push_back({classify(*rig.log.pictures[i], title), until - times[i].t});
    }
    return stands;
}

TEST(FinaleTitle, FlashesTheLineArtTwiceBehindTheTitle) {
    Rig rig;
    endTheShow(rig);

    runFinaleTitle(rig.state, rig.services);

    const std::vector<Stand> stands = standsOf(rig, rig.frontend.now());
    const std::array<Shown, 5> shown{Shown::TitleAlone, Shown::TitleWithArt, Shown::TitleAlone,
                                     Shown::TitleWithArt, Shown::TitleAlone};
    const std::array<double, 5> waits{0.5, 0.05, 0.5, 0.05, 2.0};
    ASSERT_EQ(stands.size(), shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(stands[i].shown, shown[i]) << "picture " << i;
        EXPECT_NEAR(stands[i].seconds, waits[i], kSlack) << "picture " << i;
        EXPECT_GE(stands[i].seconds, kTick - kRefresh) << "picture " << i;
    }
    EXPECT_EQ(rig.display.activePage(), 1);
    EXPECT_EQ(rig.display.visualPage(), 2);
    EXPECT_EQ(rig.display.page(1), rig.display.page(2));
    const auto stages = rig.log.of("stage");
    ASSERT_EQ(stages.size(), 1u);
    EXPECT_EQ(stages[0].name, "finale");
}

// The page selections bring back the white foreground before the drawing,
// so the strokes in the text foreground come out white like the rest; the
// title never touches page 0.
TEST(FinaleTitle, LineArtOnPageZeroIsAllWhite) {
    Rig rig;
    endTheShow(rig);

    runFinaleTitle(rig.state, rig.services);

    const Page& art = rig.display.page(0);
    EXPECT_TRUE(std::all_of(art.begin(), art.end(), [](auto c) { return c == 0 || c == 15; }));
    for (auto [x, y] : kArtPoints) EXPECT_EQ(art[y * kScreenWidth + x], 15) << x << "," << y;
    for (int y = kTitleTop; y <= kTitleBottom; ++y)
        for (int x = kTitleLeft; x <= kTitleRight; ++x) ASSERT_EQ(art[y * kScreenWidth + x], 0);
}

TEST(FinaleTitle, KeysNeitherShortenNorSkipIt) {
    Rig quiet;
    endTheShow(quiet);
    runFinaleTitle(quiet.state, quiet.services);

    HeadlessOptions options;
    options.keyTimes = {0.2, 0.52, 1.07, 2.0};
    Rig pressed(options);
    endTheShow(pressed);
    runFinaleTitle(pressed.state, pressed.services);

    EXPECT_EQ(pressed.frontend.now(), quiet.frontend.now());
    const auto quietTimes = quiet.log.of("picture");
    const auto pressedTimes = pressed.log.of("picture");
    ASSERT_EQ(pressedTimes.size(), quietTimes.size());
    for (std::size_t i = 0; i < quietTimes.size(); ++i) {
        EXPECT_EQ(pressedTimes[i].t, quietTimes[i].t);
        EXPECT_TRUE(samePicture(*pressed.log.pictures[i], *quiet.log.pictures[i]));
    }
    EXPECT_EQ(pressed.frontend.keysTaken(), 0u);
    EXPECT_TRUE(pressed.services.keyWaiting());  // still queued for the swarm
}

}  // namespace
}  // namespace codedemo
