#include "frontends/browser/browser_frontend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "machine/display.h"
#include "machine/display_operation.h"
#include "machine/picture_sampler.h"
#include "machine/run_log.h"

namespace codedemo {
namespace {

using Kind = PageEvent::Kind;

// A page on a scripted clock: a sleep moves the clock on, or only up to the
// next scripted act of the viewer, which wakes the program as the page does.
class FakePage : public WebPage {
  public:
    double nowMs() override { return ms; }
    void sleepMs(double nap) override {
        sleeps.push_back(nap);
        const double until = ms + nap;
        if (!script.empty() && script.front().ms <= until) {
            ms = std::max(ms, script.front().ms);
            pending.push_back(script.front());
            script.pop_front();
        } else {
            ms = until;
        }
    }
    std::vector<PageEvent> takeEvents() override { return std::exchange(pending, {}); }
    void show(const Picture&) override { shownAt.push_back(ms); }
    void clock(double, double, bool held) override { heldNow = held; }
    bool makingOf() const override { return makingOfShown; }
    void showMakingOf(bool on) override { makingOfShown = on; }
    void showStep(const std::string& operation) override { step = operation; }
    double speed() const override { return speedNow; }
    void setSpeed(double speed) override { speedNow = speed; }

    double ms = 5000.0;
    std::deque<PageEvent> script;    // acts to come, ascending
    std::vector<PageEvent> pending;  // acted, not yet taken
    std::vector<double> sleeps;
    std::vector<double> shownAt;
    bool heldNow = false;
    bool makingOfShown = false;
    std::string step;
    double speedNow = 1;
};

class BrowserFrontendTest : public ::testing::Test {
  protected:
    // The viewer acts `ms` after the run's start.
    void act(Kind kind, double ms, double value = 0) {
        page_.script.push_back({kind, kStartMs + ms, value});
    }
    double pageMs() const { return page_.ms - kStartMs; }

    static constexpr double kStartMs = 5000.0;
    FakePage page_;
    Display display_;
    RunLog log_;
    PictureSampler sampler_{display_, log_};
    BrowserFrontend host_{page_, display_, sampler_, RunStart{7.0, 43200.0, {}, 0}};
};

TEST_F(BrowserFrontendTest, WaitsEndOnTimeWithAFewSleepsAndTheClockNeverGoesBack) {
    double last = 0;
    for (double target : {0.0, 0.001, 0.0549254, 1.0, 1.0, 2.5, 27.25}) {
        page_.sleeps.clear();
        host_.waitUntil(target);
        const double t = host_.now();
        EXPECT_GE(t, target);
        EXPECT_GE(t, last);
        EXPECT_LE(pageMs(), std::max(target, last) * 1000.0 + 0.1) << target;
        EXPECT_LE(page_.sleeps.size(), 2u) << target;
        last = t;
    }
    EXPECT_DOUBLE_EQ(host_.startTimeOfDay(), 43200.0);
}

TEST_F(BrowserFrontendTest, AChangedPictureReachesTheCanvasAtTheNextRefresh) {
    display_.setScreen(0, 0);
    host_.waitUntil(0.004);
    const std::size_t before = page_.shownAt.size();
    display_.setPixel(10, 10, 15);
    host_.waitUntil(0.5);
    ASSERT_EQ(page_.shownAt.size(), before + 1);
    // The first refresh after 4 ms is at 1/70 s.
    EXPECT_NEAR(page_.shownAt.back() - kStartMs, 1000.0 / 70.0, 0.1);
    EXPECT_EQ(sampler_.pictureCount(), 2);
    // An unchanged display is not put on the canvas again.
    host_.waitUntil(1.0);
    EXPECT_EQ(page_.shownAt.size(), before + 1);
}

TEST_F(BrowserFrontendTest, KeysFromBeforeTheRunAreNotTheDemosAndEachKeyIsTakenOnce) {
    FakePage page;
    page.pending = {{Kind::Key, 100.0}, {Kind::Pause, 200.0}};
    BrowserFrontend host(page, display_, sampler_, RunStart{7.0, 43200.0, {}, 0});
    EXPECT_FALSE(host.keyMayWait());
    EXPECT_FALSE(host.takeKey());

    act(Kind::Key, 300);
    act(Kind::Key, 400);
    host_.waitUntil(1.0);
    EXPECT_NEAR(pageMs(), 1000.0, 0.1);  // acts do not end a wait
    EXPECT_TRUE(host_.keyMayWait());
    EXPECT_TRUE(host_.takeKey());
    EXPECT_TRUE(host_.takeKey());
    EXPECT_FALSE(host_.takeKey());
    EXPECT_FALSE(host_.keyMayWait());
}

TEST_F(BrowserFrontendTest, PauseFreezesTheClockFromItsKeyToTheNextWhichIsNotPassedOn) {
    act(Kind::Pause, 200);
    act(Kind::Key, 3200);  // ends the pause: 3 s frozen
    host_.waitUntil(1.0);
    EXPECT_NEAR(pageMs(), 4000.0, 0.1);
    EXPECT_NEAR(host_.now(), 1.0, 1e-6);
    EXPECT_FALSE(host_.takeKey());

    // A pause also holds a key wait, and its own end is no key for it.
    act(Kind::Pause, 5000);
    act(Kind::Key, 6000);
    act(Kind::Key, 6500);
    EXPECT_TRUE(host_.waitForKey());
    EXPECT_NEAR(pageMs(), 6500.0, 0.1);
    EXPECT_NEAR(host_.now(), 2.5, 1e-6);  // 3 s and 1 s frozen
    EXPECT_FALSE(host_.takeKey());
}

TEST_F(BrowserFrontendTest, AnActDatedBeforeTheLastReadingCountsFromThatReading) {
    host_.waitUntil(2.0);
    // A click is handed over late, dated when it came: the clock has read
    // 2 s already, so the pause cannot begin earlier.
    act(Kind::Pause, 1500);
    act(Kind::Key, 2600);
    host_.waitUntil(2.5);
    EXPECT_NEAR(pageMs(), 3100.0, 0.1);
}

TEST_F(BrowserFrontendTest, HoldsOfTheClockFromPauseTheTimelineAndAHiddenTab) {
    struct Case {
        const char* name;
        std::vector<std::pair<Kind, double>> acts;
        double endsAtMs;  // of a wait for 1 s
        std::size_t keys;
    };
    const Case cases[] = {
        {"timeline pause and play", {{Kind::Toggle, 200}, {Kind::Toggle, 1200}}, 2000, 0},
        {"hidden and back", {{Kind::Hidden, 200}, {Kind::Shown, 3200}}, 4000, 0},
        // Back in sight, a paused demo stays paused until its key.
        {"paused while hidden",
         {{Kind::Pause, 100}, {Kind::Hidden, 200}, {Kind::Shown, 700}, {Kind::Key, 2100}},
         3000,
         0},
        // A key that comes while only out of sight is the demo's.
        {"key while hidden", {{Kind::Hidden, 200}, {Kind::Key, 300}, {Kind::Shown, 500}}, 1300, 1},
    };
    for (const Case& c : cases) {
        FakePage page;
        page.ms = kStartMs;
        for (const auto& [kind, ms] : c.acts) page.script.push_back({kind, kStartMs + ms});
        BrowserFrontend host(page, display_, sampler_, RunStart{7.0, 43200.0, {}, 0});
        host.waitUntil(1.0);
        EXPECT_NEAR(page.ms - kStartMs, c.endsAtMs, 0.1) << c.name;
        EXPECT_FALSE(page.heldNow) << c.name;
        std::size_t keys = 0;
        while (host.takeKey()) ++keys;
        EXPECT_EQ(keys, c.keys) << c.name;
    }
}

TEST_F(BrowserFrontendTest, UpToItsStartMomentARunJumpsTakesItsPlannedKeysAndShowsNothing) {
    FakePage page;
    page.ms = kStartMs;
    BrowserFrontend host(page, display_, sampler_, RunStart{7.0, 43200.0, {0.5, 1.5}, 2.0});
    display_.setScreen(0, 0);
    host.waitUntil(0.4);
    EXPECT_DOUBLE_EQ(host.now(), 0.4);
    EXPECT_FALSE(host.takeKey());
    display_.setPixel(1, 1, 15);
    host.waitUntil(0.6);
    EXPECT_TRUE(host.keyMayWait());
    EXPECT_TRUE(host.takeKey());
    EXPECT_FALSE(host.takeKey());
    EXPECT_TRUE(page.sleeps.empty());
    EXPECT_TRUE(page.shownAt.empty());
    EXPECT_FALSE(host.live());
    EXPECT_GE(sampler_.pictureCount(), 2);  // the pictures are made all the same

    // Past the start moment the page's clock takes over, from the picture
    // the run has reached.
    host.waitUntil(3.0);
    EXPECT_TRUE(host.live());
    EXPECT_NEAR(page.ms - kStartMs, 1000.0, 0.1);
    ASSERT_FALSE(page.shownAt.empty());
    EXPECT_DOUBLE_EQ(page.shownAt.front(), kStartMs);
    EXPECT_EQ(host.keysTaken(), std::vector<double>{0.5});
    // A planned key never polled is still the run's.
    EXPECT_EQ(host.restartAt(2.5, false).start.keyTimes, (std::vector<double>{0.5, 1.5}));
}

TEST_F(BrowserFrontendTest, ASeekEndsTheRunWithAPlanOfTheKeysBeforeItsMoment) {
    act(Kind::Key, 100);
    act(Kind::Key, 1500);  // taken at the wait's end
    act(Kind::Key, 1800);  // pressed, not yet taken
    act(Kind::Toggle, 1900);
    act(Kind::Seek, 2000, 99.0);
    host_.waitUntil(1.6);
    EXPECT_TRUE(host_.takeKey());
    EXPECT_TRUE(host_.takeKey());
    try {
        host_.waitUntil(5.0);
        FAIL() << "no restart";
    } catch (const RunRestart& restart) {
        EXPECT_DOUBLE_EQ(restart.start.moment, 99.0);
        EXPECT_TRUE(restart.paused);
        EXPECT_EQ(restart.start.seed, 7.0);
        EXPECT_EQ(restart.start.timeOfDay, 43200.0);
        ASSERT_EQ(restart.start.keyTimes.size(), 3u);
        EXPECT_NEAR(restart.start.keyTimes[0], 0.1, 1e-9);
        EXPECT_NEAR(restart.start.keyTimes[2], 1.8, 1e-9);
    }
    // Back in time, only what came before counts; a moment before the
    // start is the start.
    EXPECT_EQ(host_.restartAt(1.0, false).start.keyTimes.size(), 1u);
    EXPECT_DOUBLE_EQ(host_.restartAt(-3.0, false).start.moment, 0.0);
}

// The demo's clock at the page's speed: 2 demo seconds a real one from the
// viewer's choice on, the time before it kept.
TEST_F(BrowserFrontendTest, TheSpeedScalesTheClockFromTheMomentItIsChosen) {
    act(Kind::Speed, 1000, 2.0);
    host_.waitUntil(3.0);
    EXPECT_NEAR(pageMs(), 2000.0, 0.1);
    EXPECT_EQ(page_.speedNow, 2.0);
    act(Kind::Speed, 2500, 0.25);
    host_.waitUntil(4.25);  // 1 s at 2x, then 0.25 s at a quarter
    EXPECT_NEAR(pageMs(), 3500.0, 0.1);
}

// Paused in the making-of view, a step is the run again on the virtual
// clock up to the next operation (or back to the one before), held there;
// any other act plays on from that moment in real time.
TEST_F(BrowserFrontendTest, StepsAreRunsAgainToTheNextOrThePreviousOperation) {
    const DisplayOperation line{OperationKind::drawLine, {12, 40, 88, 40, 15}, 5, "", false};
    act(Kind::View, 100);
    act(Kind::Toggle, 200);
    act(Kind::StepForward, 300);
    host_.waitUntil(0.05);
    for (int i = 0; i < 3; ++i) host_.operation(line);
    RunRestart step;
    try {
        host_.waitUntil(1.0);
        FAIL() << "no step";
    } catch (const RunRestart& restart) {
        step = restart;
    }
    ASSERT_TRUE(step.start.stopAtOperation);
    EXPECT_EQ(*step.start.stopAtOperation, 4u);
    EXPECT_TRUE(step.paused);
    EXPECT_TRUE(page_.makingOfShown);

    // The run again: virtual all the way, stopped at the fourth operation.
    FakePage again;
    again.makingOfShown = true;
    again.ms = page_.ms;
    Display display;
    PictureSampler sampler(display, log_);
    BrowserFrontend rerun(again, display, sampler, step.start, step.paused);
    rerun.waitUntil(0.05);
    EXPECT_TRUE(again.shownAt.empty());
    for (int i = 0; i < 3; ++i) rerun.operation(line);
    EXPECT_THROW(rerun.operation({OperationKind::copyPage, {1, 2}, 2, "", false}),
                 OperationReached);
    again.script.push_back({Kind::StepBack, again.ms + 100, 0});
    const RunRestart back = rerun.heldAtOperation();
    EXPECT_EQ(again.step, "copyPage 1 2");
    EXPECT_TRUE(again.heldNow);
    EXPECT_FALSE(again.shownAt.empty());
    ASSERT_TRUE(back.start.stopAtOperation);
    EXPECT_EQ(*back.start.stopAtOperation, 3u);
    again.script.push_back({Kind::Key, again.ms + 100, 0});
    const RunRestart on = rerun.heldAtOperation();
    EXPECT_FALSE(on.start.stopAtOperation);
    EXPECT_FALSE(on.paused);
    EXPECT_DOUBLE_EQ(on.start.moment, 0.05);
    EXPECT_EQ(again.step, "");
}

TEST_F(BrowserFrontendTest, AfterTheEndTheViewersNextActIsAnythingButAChangeOfSight) {
    act(Kind::Hidden, 100);
    act(Kind::Shown, 200);
    act(Kind::Seek, 300, 12.5);
    const PageEvent next = host_.waitForViewer();
    EXPECT_EQ(next.kind, Kind::Seek);
    EXPECT_DOUBLE_EQ(next.value, 12.5);
}

}  // namespace
}  // namespace codedemo
