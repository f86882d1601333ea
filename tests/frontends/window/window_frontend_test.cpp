// The window frontend's rules that need no real screen: screenshot names,
// key handling driven through SDL's dummy video driver with synthetic
// events, and the clock of a run shown from a later moment. The real window is exercised under Xvfb
// by the tests/scripts/window_*.sh scripts.
#include "frontends/window/window_frontend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>

#include "machine/display.h"
#include "machine/fault.h"
#include "machine/picture_sampler.h"
#include "machine/run_log.h"

namespace codedemo {
namespace {

TEST(WindowScreenshotName, DateAndTimeThenANumberWhenTaken) {
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 22;
    local.tm_hour = 15;
    local.tm_min = 30;
    local.tm_sec = 12;
    local.tm_isdst = -1;
    auto when = std::chrono::system_clock::from_time_t(std::mktime(&local));

    std::set<std::string> existing;
    auto taken = [&](const std::string& name) { return existing.count(name) > 0; };
    EXPECT_EQ(screenshotName(when, taken), "codedemo-20261222-153012.png");
    existing = {"codedemo-20261222-153012.png", "codedemo-20261222-153012-2.png"};
    EXPECT_EQ(screenshotName(when, taken), "codedemo-20261222-153012-3.png");
}

// A window frontend on SDL's dummy video driver: no screen needed, events are
// pushed into SDL's queue as a keyboard or window manager would.
class WindowFrontendKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        system_ = std::make_unique<WindowSystem>();
        log_.add(record_);
        sampler_ = std::make_unique<PictureSampler>(display_, log_);
        WindowOptions options;
        options.scale = 1;
        screen_ = std::make_unique<WindowScreen>(*system_, options);
        record_.watch(display_);
        frontend_ =
            std::make_unique<WindowFrontend>(*screen_, options, display_, *sampler_, record_);
    }
    void TearDown() override {
        frontend_.reset();
        screen_.reset();
        system_.reset();
        unsetenv("SDL_VIDEODRIVER");
    }

    static void press(SDL_Keycode sym, SDL_Scancode code, Uint16 mod = KMOD_NONE,
                      Uint8 repeat = 0) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.repeat = repeat;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = code;
        e.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    // Waiting for a key looks at the window's events before anything else,
    // and takes in all that were pushed: the count does not depend on how
    // soon a loaded machine runs the test (a timed wait that finds its end
    // already past would look at none).
    int queuedKeys() {
        int n = frontend_->waitForKey() ? 1 : 0;
        while (frontend_->takeKey()) ++n;
        return n;
    }
    // None at all: a wait then looks at the events, on a loaded machine
    // perhaps not, which could only hide a key, never invent one.
    void expectNoKey() {
        frontend_->waitUntil(frontend_->now() + 0.02);
        EXPECT_FALSE(frontend_->takeKey());
    }

    Display display_;
    RunLog log_;
    DrawingRecord record_;
    std::unique_ptr<PictureSampler> sampler_;
    std::unique_ptr<WindowSystem> system_;
    std::unique_ptr<WindowScreen> screen_;
    std::unique_ptr<WindowFrontend> frontend_;
};

TEST_F(WindowFrontendKeys, OnlyFreshNonModifierKeysAreQueuedAndEachIsTakenOnce) {
    press(SDLK_a, SDL_SCANCODE_A);
    press(SDLK_a, SDL_SCANCODE_A, KMOD_NONE, 1);            // auto-repeat
    press(SDLK_PERIOD, SDL_SCANCODE_PERIOD, KMOD_NONE, 1);  // a step key's too
    press(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT);
    press(SDLK_LALT, SDL_SCANCODE_LALT);
    press(SDLK_RCTRL, SDL_SCANCODE_RCTRL);
    press(SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK);
    press(SDLK_MODE, SDL_SCANCODE_MODE);
    press(SDLK_F11, SDL_SCANCODE_F11);                   // full screen on
    press(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);  // and off again
    press(SDLK_x, SDL_SCANCODE_X, KMOD_LALT);            // Alt with a key is a key
    press(SDLK_SPACE, SDL_SCANCODE_SPACE);
    EXPECT_EQ(queuedKeys(), 3);
    expectNoKey();
}

TEST_F(WindowFrontendKeys, TheKeyThatEndsAPauseIsNotQueued) {
    press(SDLK_PAUSE, SDL_SCANCODE_PAUSE);
    press(SDLK_q, SDL_SCANCODE_Q);  // ends the pause
    press(SDLK_w, SDL_SCANCODE_W);  // an ordinary key again
    EXPECT_EQ(queuedKeys(), 1);
}

// Paused in the making-of view, "." lets the demo run to its next display
// operation: a wait on the way passes at once, the clock standing still
// for the viewer; "," goes back over the run's operations, across pictures,
// and "." forward again, the operation shown named as the stage called it.
TEST_F(WindowFrontendKeys, PausedInTheMakingOfViewTheViewerStepsOneOperationAtATime) {
    display_.setScreen(1, 2);
    press(SDLK_PAUSE, SDL_SCANCODE_PAUSE);
    press(SDLK_F9, SDL_SCANCODE_F9);
    press(SDLK_PERIOD, SDL_SCANCODE_PERIOD);
    const auto began = std::chrono::steady_clock::now();
    frontend_->waitUntil(5.0);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), 4.0);
    EXPECT_GE(frontend_->now(), 5.0);
    EXPECT_TRUE(screen_->makingOf());
    ASSERT_GE(sampler_->pictureCount(), 1);

    // Each operation as the services tell it, once the display made it.
    auto make = [&](const DisplayOperation& operation) {
        replay(display_, operation);
        frontend_->operation(operation);
    };
    press(SDLK_PERIOD, SDL_SCANCODE_PERIOD);  // on to the next
    make({OperationKind::drawLine, {12, 40, 88, 40, 15}, 5, "", false});
    EXPECT_EQ(screen_->shownStep(), "drawLine 12 40 88 40 15");
    press(SDLK_COMMA, SDL_SCANCODE_COMMA);    // back to the line
    press(SDLK_COMMA, SDL_SCANCODE_COMMA);    // back to the run's start
    press(SDLK_COMMA, SDL_SCANCODE_COMMA);    // no further
    press(SDLK_PERIOD, SDL_SCANCODE_PERIOD);  // forward to the line
    press(SDLK_PERIOD, SDL_SCANCODE_PERIOD);  // forward to the copy
    press(SDLK_PERIOD, SDL_SCANCODE_PERIOD);  // on to the next
    make({OperationKind::copyPage, {1, 2}, 2, "", false});
    EXPECT_EQ(screen_->shownStep(), "copyPage 1 2");
    EXPECT_EQ(record_.sinceLastPicture()[indexOf(OperationKind::copyPage)], 1);

    // A wait on the way to the next shows the copy's picture; back from
    // the operation after it goes to the picture before.
    const int pictures = sampler_->pictureCount();
    frontend_->waitUntil(frontend_->now() + 1.0);
    EXPECT_GT(sampler_->pictureCount(), pictures);
    press(SDLK_COMMA, SDL_SCANCODE_COMMA);                // back to the copy, before that picture
    press(SDLK_COMMA, SDL_SCANCODE_COMMA, KMOD_NONE, 1);  // and, held, to the line
    press(SDLK_PERIOD, SDL_SCANCODE_PERIOD);              // forward to the copy
    press(SDLK_PERIOD, SDL_SCANCODE_PERIOD);              // and to the clear, the run's own
    press(SDLK_COMMA, SDL_SCANCODE_COMMA);
    press(SDLK_COMMA, SDL_SCANCODE_COMMA);  // the line again
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    EXPECT_THROW(make({OperationKind::clearPage, {}, 0, "", false}), ProgramEnd);
    EXPECT_EQ(screen_->shownStep(), "drawLine 12 40 88 40 15");
}

// The demo's clock at F times real time: a wait of demo seconds lasts 1/F
// as long.
TEST_F(WindowFrontendKeys, SpeedScalesTheDemosClock) {
    for (const double speed : {4.0, 0.25}) {
        WindowOptions options;
        options.speed = speed;
        frontend_.reset();
        frontend_ =
            std::make_unique<WindowFrontend>(*screen_, options, display_, *sampler_, record_);
        const auto began = std::chrono::steady_clock::now();
        frontend_->waitUntil(speed > 1 ? 2.0 : 0.5);
        const double real =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (speed > 1)
            EXPECT_LT(real, 1.5) << speed;  // 0.5 s, where 1x takes 2 s
        else
            EXPECT_GE(real, 1.9) << speed;  // 2 s, where 1x takes 0.5 s
    }
}

TEST_F(WindowFrontendKeys, WaitForKeyTakesAQueuedKey) {
    press(SDLK_RETURN, SDL_SCANCODE_RETURN);
    EXPECT_TRUE(frontend_->waitForKey());
    expectNoKey();
}

// The status a long wait ends the run with (-1: it did not end it).
int statusEndingALongWait(WindowFrontend& frontend) {
    try {
        frontend.waitUntil(frontend.now() + 5.0);
    } catch (const ProgramEnd& end) {
        return end.status;
    }
    return -1;
}

TEST_F(WindowFrontendKeys, ClosingTheWindowEndsTheRunWithStatusZero) {
    SDL_Event e{};
    e.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    EXPECT_EQ(statusEndingALongWait(*frontend_), 0);
}

TEST_F(WindowFrontendKeys, AnInterruptEndsAWaitWithItsStatus) {
    volatile std::sig_atomic_t flag = 0;
    frontend_->watchInterrupt(&flag);
    frontend_->waitUntil(frontend_->now() + 0.01);
    flag = 143;
    EXPECT_EQ(statusEndingALongWait(*frontend_), 143);
}

TEST_F(WindowFrontendKeys, WaitsNeverEndEarlyAndTheClockNeverGoesBack) {
    double previous = frontend_->now();
    for (int i = 1; i <= 20; ++i) {
        double target = previous + 0.0007 * i;
        frontend_->waitUntil(target);
        double t = frontend_->now();
        EXPECT_GE(t, target);
        EXPECT_GE(t, previous);
        previous = t;
    }
}

// Shown from 10 s: up to then the clock jumps, unseen and at once; from
// then on it is real time, going on from 10 s.
TEST_F(WindowFrontendKeys, BeforeTheFirstMomentShownTheClockJumps) {
    RunStart start;
    start.moment = 10.0;
    frontend_.reset();
    frontend_ = std::make_unique<WindowFrontend>(*screen_, WindowOptions{}, display_, *sampler_,
                                                 record_, start);
    const auto began = std::chrono::steady_clock::now();
    frontend_->waitUntil(9.5);
    EXPECT_EQ(frontend_->now(), 9.5);
    // The refreshes it jumped over are recorded all the same.
    EXPECT_GE(sampler_->pictureCount(), 1);
    press(SDLK_a, SDL_SCANCODE_A);
    EXPECT_FALSE(frontend_->takeKey());  // nobody saw the run before 10 s
    frontend_->waitUntil(10.05);
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_GE(frontend_->now(), 10.05);
    EXPECT_LT(frontend_->now(), 12.0);
    EXPECT_GE(waited, 0.05);     // the last 0.05 s in real time
    EXPECT_LT(waited, 2.0);      // the 10 s before it at once (loosely)
    EXPECT_EQ(queuedKeys(), 1);  // the key pressed meanwhile counts from 10 s on
}

}  // namespace
}  // namespace codedemo
