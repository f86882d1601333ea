#include "frontends/browser/browser_frontend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

#include "machine/display.h"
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
    double timeOfDay() override { return 43200.0; }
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

    double ms = 5000.0;
    std::deque<PageEvent> script;    // acts to come, ascending
    std::vector<PageEvent> pending;  // acted, not yet taken
    std::vector<double> sleeps;
    std::vector<double> shownAt;
};

class BrowserFrontendTest : public ::testing::Test {
  protected:
    // The viewer acts `ms` after the run's start.
    void act(Kind kind, double ms) { page_.script.push_back({kind, kStartMs + ms}); }
    double pageMs() const { return page_.ms - kStartMs; }

    static constexpr double kStartMs = 5000.0;
    FakePage page_;
    Display display_;
    RunLog log_;
    PictureSampler sampler_{display_, log_};
    BrowserFrontend host_{page_, display_, sampler_};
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
    BrowserFrontend host(page, display_, sampler_);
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

}  // namespace
}  // namespace codedemo
