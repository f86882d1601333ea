// The story captions: the table (text, place, colour), the one-second hold
// counted from after the print, and the black screen during the hold.
#include "show/captions.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "machine/pc_clock.h"
#include "support/rig.h"

namespace codedemo {
namespace {

using codedemo::testing::LoggedEvent;
using codedemo::testing::Rig;

constexpr int kBackdrop = 1;

struct CaptionRig : Rig {
    explicit CaptionRig(HeadlessOptions options = {}) : Rig(options) {
        // Both pages hold a picture, so a caption that failed to clear
        // would show it.
        services.setScreen(1, 2);
        services.fillArea(0, 0, kBackdrop);
        services.copyPage(1, 2);
    }
    float readingAt(double t) const { return timerReading(tickAt(frontend.startTimeOfDay() + t)); }
};

struct Expected {
    int column;
    int colour;
    std::string_view text;
};

const Expected kTable[] = {
    {10, 15, "The authentic..."},      {14, 12, "T E R R O R"},
    {10, 15, "The true..."},           {16, 12, "F E A R"},
    {10, 15, " The vision more..."},   {14, 12, "N A S T Y"},
    {10, 15, "In inside of evertone"}, {14, 15, "In this case..."},
    {14, 15, "...is the...."},
};

TEST(Captions, ScheduleLoadsNineTimes) {
    DemoState state;
    for (std::size_t i = 0; i < kTrackDataEnd; ++i) state.data.next();
    loadCaptionSchedule(state);
    EXPECT_EQ(state.captionCount, 9.0f);
    EXPECT_EQ(state.captionTimes, (std::array<float, 10>{0, 4, 6, 10, 12, 16, 18, 20, 24, 25}));
}

// Page 1 after each caption equals a cleared page with the expected text
// printed at row 10 in the expected place and colour.
TEST(Captions, EachCaptionPrintsItsTextInPlace) {
    for (int n = 1; n <= 9; ++n) {
        const Expected& e = kTable[n - 1];
        SCOPED_TRACE("caption " + std::to_string(n));
        CaptionRig rig;
        showCaption(rig.state, rig.services, static_cast<float>(n));

        Display reference;
        reference.setScreen(1, 1);
        reference.clearPage();
        reference.locateText(10, e.column);
        reference.setTextColour(e.colour);
        reference.printText(e.text, true);
        EXPECT_TRUE(rig.display.page(1) == reference.page(1));

        EXPECT_EQ(rig.display.activePage(), 1);
        EXPECT_EQ(rig.display.visualPage(), 2);
        EXPECT_EQ(rig.display.cursor(), (TextCursor{11, 1}));
        auto marks = rig.log.of("caption");
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0].n, n);
    }
}

// Clearing and printing take 0.3 s each here, so a hold counted from before
// the print would end early.
TEST(Captions, HoldLastsASecondFromAfterThePrint) {
    CaptionRig rig({.workCostSeconds = 0.3, .keyTimes = {0.0}});
    showCaption(rig.state, rig.services, 2);
    const LoggedEvent mark = rig.log.of("caption").at(0);
    double printed = rig.readingAt(mark.t);
    double ended = rig.services.readTimer();
    EXPECT_GE(ended, printed + 1.0);
    // It ends at the first tick that reaches the target.
    double tickBefore =
        timerReading(tickAt(rig.frontend.startTimeOfDay() + rig.frontend.now()) - 1);
    EXPECT_LT(tickBefore, printed + 1.0);
    EXPECT_EQ(rig.frontend.keysTaken(), 0u);  // the hold does not poll the keyboard
}

TEST(Captions, ScreenIsBlackButTheTextDuringTheHold) {
    for (int n : {5, 6, 7}) {
        const Expected& e = kTable[n - 1];
        SCOPED_TRACE("caption " + std::to_string(n));
        CaptionRig rig;
        showCaption(rig.state, rig.services, static_cast<float>(n));
        const double shownAt = rig.log.of("caption").at(0).t;

        // The picture seen during the hold.
        const Picture* seen = nullptr;
        auto pictures = rig.log.of("picture");
        for (std::size_t i = 0; i < pictures.size(); ++i)
            if (pictures[i].t >= shownAt && pictures[i].t < rig.frontend.now())
                seen = rig.log.pictures[i].get();
        ASSERT_NE(seen, nullptr);

        Display swatch;
        swatch.setScreen(0, 0);
        swatch.setPixel(0, 0, e.colour);
        Picture colours;
        swatch.visiblePicture(colours);

        const int left = 8 * (e.column - 1), right = left + 8 * static_cast<int>(e.text.size());
        int textPixels = 0;
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kScreenWidth; ++x) {
                const Rgb p = seen->at(x, y);
                bool black = p == Rgb{};
                bool inText = y >= 72 && y < 80 && x >= left && x < right;
                if (!inText) {
                    ASSERT_TRUE(black) << x << "," << y;
                } else if (!black) {
                    ASSERT_TRUE(p == colours.at(0, 0)) << x << "," << y;
                    ++textPixels;
                }
            }
        EXPECT_GT(textPixels, 0);
    }
}

}  // namespace
}  // namespace codedemo
