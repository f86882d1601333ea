// The show's frame loop, run headless frame by frame: the clock and the
// caption windows, the end at 27 seconds, presenting and pacing, the key
// poll, and the animation from the first frame.
#include "show/show_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/sprites.h"
#include "core/stage_clock.h"
#include "demo/driver.h"
#include "show/captions.h"
#include "show/logo.h"
#include "show/monsters.h"
#include "support/rig.h"

namespace codedemo {
namespace {

using codedemo::testing::Rig;

constexpr int kBackdrop = 1;

// The state the driver leaves for the show: backdrop on page 0, page 1
// active and page 2 shown, everything loaded, the stage clock just taken.
struct ShowRig : Rig {
    explicit ShowRig(HeadlessOptions options = {}) : Rig(options) {
        loadSpriteFrames(state);
        services.seedRandom(1);
        services.setScreen(0, 2);
        services.fillArea(0, 0, kBackdrop);
        prepareShow(state, services);
        takeStageStart(state, services);
    }
};

struct FrameRecord {
    double d;  // readTimer() - stageStart at the frame's clock
    float elapsed;
    std::vector<int> captions;
    FrameResult result;
};

// Runs frames as runShow does, but without the key poll, until the end by
// time (or a frame limit). Nothing advances the clock between frames, so the
// reading taken here is the one the frame's clock sees.
std::vector<FrameRecord> runFrames(ShowRig& rig, int limit = 5000) {
    std::vector<FrameRecord> frames;
    for (int k = 0; k < limit; ++k) {
        double d = static_cast<double>(rig.services.readTimer()) - rig.state.stageStart;
        std::size_t shown = rig.log.of("caption").size();
        FrameResult result = showFrame(rig.state, rig.services);
        FrameRecord f{d, rig.state.elapsedSeconds, {}, result};
        auto captions = rig.log.of("caption");
        for (std::size_t i = shown; i < captions.size(); ++i) f.captions.push_back(captions[i].n);
        frames.push_back(f);
        if (result == FrameResult::EndedByTime) break;
    }
    return frames;
}

HeadlessOptions machine(double startTimeOfDay, double workCostSeconds,
                        std::vector<double> keyTimes = {}) {
    return {startTimeOfDay, workCostSeconds, std::move(keyTimes)};
}
constexpr double kNoon = 43200.0;

// Nearest, halves to even: an even second n takes both ends of its window.
bool inWindow(double d, int n) {
    return n % 2 == 0 ? (d >= n - 0.5 && d <= n + 0.5) : (d > n - 0.5 && d < n + 0.5);
}

TEST(ShowLoop, FirstFrameIsAtZeroAndPresented) {
    ShowRig rig;
    EXPECT_EQ(showFrame(rig.state, rig.services), FrameResult::Presented);
    EXPECT_EQ(rig.state.elapsedSeconds, 0.0f);
    EXPECT_TRUE(rig.log.of("caption").empty());
    EXPECT_TRUE(rig.display.page(2) == rig.display.page(1));
    EXPECT_FALSE(rig.display.page(2) == rig.display.page(0));  // logo and monsters on it
    EXPECT_EQ(rig.display.visualPage(), 2);
    // Paced: the frame ends at the next tick.
    EXPECT_GT(rig.services.readTimer(), rig.state.stageStart);
}

struct Machine {
    const char* name;
    HeadlessOptions options;
};

const Machine kMachines[] = {
    {"fast, noon", machine(kNoon, 0)},
    {"fast, odd start", machine(50000.37, 0)},
    {"across midnight", machine(86390.0, 0)},
    {"quarter-second frames", machine(kNoon, 0.0003)},
    {"half-second frames", machine(kNoon, 0.0007)},
};

TEST(ShowLoop, CaptionsAndTheEndFallInsideTheirWindows) {
    for (const Machine& m : kMachines) {
        SCOPED_TRACE(m.name);
        ShowRig rig(m.options);
        auto frames = runFrames(rig);
        ASSERT_EQ(frames.back().result, FrameResult::EndedByTime);
        EXPECT_TRUE(inWindow(frames.back().d, 27)) << frames.back().d;

        std::vector<int> shown;
        for (std::size_t k = 0; k < frames.size(); ++k) {
            const FrameRecord& f = frames[k];
            EXPECT_EQ(f.elapsed, ScreenServices::roundToInt(f.d));
            for (int n : f.captions) {
                int due = static_cast<int>(rig.state.captionTimes[n]);
                EXPECT_TRUE(inWindow(f.d, due)) << "caption " << n << " at " << f.d;
                // After the hold the next frame is past the window.
                ASSERT_LT(k + 1, frames.size());
                EXPECT_GT(frames[k + 1].d, due + 0.5);
                shown.push_back(n);
            }
        }
        for (std::size_t i = 1; i < shown.size(); ++i)
            EXPECT_LT(shown[i - 1], shown[i]) << "each caption once, in order";
        if (m.options.workCostSeconds == 0) {
            EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
        }
    }
}

// Caption 9 (25 s) is due one second after caption 8: it is shown exactly
// when the first frame after caption 8's hold still rounds to 25.
TEST(ShowLoop, CaptionAt25OnlyWhenTheFrameAfterThe24HoldRoundsTo25) {
    int shown = 0, skipped = 0;
    // Slower machines stretch the frame after the hold past 25.5 s.
    for (double cost : {0.0, 0.0004, 0.0008, 0.00085, 0.0009, 0.001}) {
        SCOPED_TRACE("work cost " + std::to_string(cost));
        ShowRig rig(machine(kNoon, cost));
        auto frames = runFrames(rig);
        std::size_t k = 0;
        while (k < frames.size() && frames[k].captions != std::vector<int>{8}) ++k;
        ASSERT_LT(k + 1, frames.size()) << "caption 8 not shown";
        const FrameRecord& next = frames[k + 1];
        bool nineShown = next.captions == std::vector<int>{9};
        EXPECT_EQ(nineShown, next.elapsed == 25.0f);
        for (const FrameRecord& f : frames) {
            bool nineHere = std::find(f.captions.begin(), f.captions.end(), 9) != f.captions.end();
            EXPECT_TRUE(!nineHere || &f == &next);
        }
        (nineShown ? shown : skipped) += 1;
    }
    // Both outcomes occur among these machines.
    EXPECT_GT(shown, 0);
    EXPECT_GT(skipped, 0);
}

// The frame that finds 27 composes nothing, presents nothing and polls no
// A frame that finds the clock past 27 (a frame slower than a second,
// as on a slow machine) ends the show just as one that finds 27 does.
TEST(ShowLoop, AFrameThatStepsOverTheEndStillEndsTheShow) {
    for (float past : {27.6f, 28.0f, 100.0f, 20000.0f}) {
        ShowRig rig;
        rig.state.stageStart = rig.services.readTimer() - past;
        const Page shown = rig.display.page(2);
        EXPECT_EQ(showFrame(rig.state, rig.services), FrameResult::EndedByTime) << past;
        EXPECT_TRUE(rig.display.page(2) == shown) << past;
    }
}

// key: a key already waiting is still there when runShow returns.
TEST(ShowLoop, EndByTimeComposesNothingAndPollsNoKey) {
    ShowRig rig(machine(kNoon, 0, {0.0}));
    showFrame(rig.state, rig.services);  // one presented frame, no poll
    rig.state.stageStart = rig.services.readTimer() - 27.0f;
    const Page work = rig.display.page(1), shown = rig.display.page(2);
    const DemoState before = rig.state;
    const auto draws = rig.services.randomDraws();
    const int pictures = static_cast<int>(rig.log.of("picture").size());

    runShow(rig.state, rig.services);

    EXPECT_EQ(rig.state.elapsedSeconds, 27.0f);
    EXPECT_TRUE(rig.display.page(1) == work);
    EXPECT_TRUE(rig.display.page(2) == shown);
    EXPECT_EQ(rig.services.randomDraws(), draws);
    EXPECT_EQ(rig.state.animFrame, before.animFrame);
    EXPECT_EQ(rig.state.logoSegments, before.logoSegments);
    EXPECT_EQ(rig.state.monsterTracks[1].x, before.monsterTracks[1].x);
    EXPECT_EQ(static_cast<int>(rig.log.of("picture").size()), pictures);
    EXPECT_EQ(rig.frontend.keysTaken(), 0u);
    EXPECT_TRUE(rig.log.of("key").empty());
}

TEST(ShowLoop, AKeyEndsTheShowAfterTheFrameIsPresented) {
    struct Case {
        const char* name;
        double keyAt;
        float elapsed;  // of the last frame
        int captions;   // shown before the end
    };
    const Case cases[] = {
        {"before the first frame", 0.0, 0, 0},
        {"during a caption hold", 3.8, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowRig rig(machine(kNoon, 0, {c.keyAt}));
        runShow(rig.state, rig.services);
        EXPECT_EQ(rig.frontend.keysTaken(), 1u);
        EXPECT_EQ(rig.state.elapsedSeconds, c.elapsed);
        EXPECT_EQ(static_cast<int>(rig.log.of("caption").size()), c.captions);
        // The frame was composed and presented before the poll ended the show.
        EXPECT_TRUE(rig.display.page(2) == rig.display.page(1));
        EXPECT_FALSE(rig.display.page(2) == rig.display.page(0));
        EXPECT_EQ(rig.display.visualPage(), 2);
    }
}

// One-pixel frames in three colours, no jitter: monster 1's pixel on the
// shown page tells which frame each show frame drew.
TEST(ShowLoop, MonstersAnimateFromFrameZeroInTheFirstFrame) {
    ShowRig rig;
    const int colours[] = {4, 5, 6};
    for (int f = 0; f <= 2; ++f) {
        rig.state.spriteFrames[f] = {};
        rig.state.spriteFrames[f].transparent = 0;
        rig.state.spriteFrames[f].width = 1;
        rig.state.spriteFrames[f].height = 1;
        rig.state.spriteFrames[f].pixels[0] = static_cast<float>(colours[f]);
    }
    rig.services.random().script(std::vector<float>(40, 0.5f));
    std::vector<int> drawn;
    for (int k = 0; k < 4; ++k) {
        showFrame(rig.state, rig.services);
        drawn.push_back(rig.services.readPixel(10 + k, 10 + k));  // monster 1 moves +1, +1
    }
    EXPECT_EQ(drawn, (std::vector<int>{4, 5, 6, 4}));
}

}  // namespace
}  // namespace codedemo
